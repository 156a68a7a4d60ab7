#!/usr/bin/env bash
# The sound layer on WASAPI under Wine, judged at a private PulseAudio's
# sink (tests/support/sound_server.sh: a null sink without rewinds, its
# monitor recorded at the sink's own spec) against the model's image
# (tests/e2e/train_model.py, sink_check.py), never against the program.
# Wine's winepulse reaches the server through PULSE_SERVER.
# Usage: sound_sink.sh PULSEGEN_WAV_EXE SOUND_DRIVER_EXE OUTPUT_DIR CASE
# CASE: once_u8 | once_48k | loop_stop | loop_untick | no_server |
#       frozen_server | default_changed
# Needs WINEPREFIX (the tests' prefix).
#
# PULSE_LATENCY_MSEC=200 for the Wine process: winepulse keeps only about
# 15 ms queued on the server (three of its 10 ms periods, whatever buffer
# the program asks of WASAPI), and under two busy CPU hogs its thread
# misses that deadline, so the server plays blocks of silence (measured: 2
# of 2 five-second loops had 2-7 gaps of 219-3080 samples). With 200 ms the
# server holds 100-150 ms and 7 of 7 loops under the hogs had no gap; 300
# and 400 ms gave 260 ms gaps (the server waits to refill a larger queue
# after it ran dry). On a machine busier still (the hogs and other builds,
# load 10) the server itself is held up and blocks of 150-350 ms appear even
# so: the blocks of silence inside the sound are counted, printed and taken
# out, and what remains is judged exactly (levels, runs, periods, seams),
# with no tolerance.
set -euo pipefail
wav=$1
driver=$2
out=$3/$4
case_name=$4
here=$(cd "$(dirname "$0")" && pwd)
e2e=$here/../../e2e
python=/usr/bin/python3
wine=$here/../wine.sh
source "$here/../../support/sound_server.sh"
export PULSE_LATENCY_MSEC=200
export SOUND_SERVER_NULL_SINK_ARGS=norewinds=1

rm -rf "$out"
mkdir -p "$out"
driver_pid=""
cleanup() {
  if [[ -n "$driver_pid" ]]; then kill -KILL "$driver_pid" 2>/dev/null || true; fi
  sound_server_stop
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  [[ ! -f "$out/stderr" ]] || sed 's/^/  stderr: /' "$out/stderr" >&2
  exit 1
}

spec() { sound_server_sink_spec; }

model() { # PAUSE PULSE SIZE: the model's image at 44100 Hz
  "$python" "$e2e/train_model.py" "$out/model.wav" "$1" "$2" "$3" 44100
}

# The frames a loop of the model repeats: its whole periods, by the model's
# own reading of them.
loop_frames() {
  "$python" - "$out/model.wav" "$e2e" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from capture_check import data_of, loop_span
samples, _ = data_of(open(sys.argv[1], "rb").read(), sys.argv[1], False)
print(len(loop_span(samples)))
PY
}

check() { # once|loop|loop_ends RECORDING [PASSES]
  local s
  read -ra s < <(spec)
  "$python" "$e2e/sink_check.py" "$1" "$2" "${s[@]}" "$out/model.wav" "${@:3}"
}

settle() { # RECORDING
  local s
  read -ra s < <(spec)
  "$python" "$e2e/sink_check.py" settle "$1" "${s[@]}" 200 60 >/dev/null ||
    fail "the recording did not settle"
}

# The recording without the blocks of silence the server inserted when the
# stream ran dry (see above): the program's samples are then judged exactly;
# the blocks are counted and printed.
strip_gaps() { # RECORDING OUT
  "$python" "$here/sink_gaps.py" strip "$1" "$2" $(spec) || fail "the stream was mostly dry"
}

# The stream as the server sees it while it plays: the sink's own rate and
# channels in signed 16-bit (never 8-bit, never resampled by the server).
expect_stream_spec() { # FORMAT CHANNELS RATE
  local want="$1 ${2}ch ${3}Hz" got
  # `pactl list short sink-inputs`: index, sink, client, driver, then the
  # stream's format, channels and rate.
  got=$(awk -F'\t' 'NR == 1 { print $5 }' "$out/sink-inputs" || true)
  [[ "$got" == "$want" ]] || fail "the stream is '$got', wanted '$want'"
}

# The driver under Wine, fed and read through a coprocess.
start_driver() {
  coproc DRIVER { "$wine" "$driver" sound_driver 2>"$out/stderr"; }
  driver_pid=$DRIVER_PID
}
ask() { # COMMAND...: sends it, prints the answer (60 s bound, against hangs only)
  local reply
  echo "$*" >&"${DRIVER[1]}"
  IFS= read -r -t 60 reply <&"${DRIVER[0]}" || fail "no answer to '$*'"
  echo "$reply"
}
end_driver() {
  echo quit >&"${DRIVER[1]}"
  wait "$driver_pid" || fail "the driver ended with $?"
  driver_pid=""
}

# Waits until the recording holds SECONDS of sound (a bound against hangs
# only).
wait_for_sound() { # RECORDING SECONDS
  "$python" "$here/sink_gaps.py" wait "$1" $(spec) "$2" || fail "the sound did not come"
}

# Frames recorded so far (the sink's position, less the recorder's latency).
recorded_frames() { # RECORDING
  local s
  read -ra s < <(spec)
  local bytes=$(($(stat -c %s "$1")))
  case ${s[0]} in
    u8) echo $((bytes / s[1])) ;;
    s16le) echo $((bytes / (2 * s[1]))) ;;
    *) echo $((bytes / (4 * s[1]))) ;;
  esac
}

# Milliseconds from frame FROM of the recording to its last sound sample.
ms_to_silence() { # RECORDING FROM
  "$python" "$here/sink_gaps.py" last "$1" $(spec) | awk -v from="$2" -v rate="$(spec | cut -d' ' -f3)" \
    '{printf "%.1f\n", ($1 + 1 - from) * 1000 / rate}'
}

# A marker sound: 100 ms of a constant 200, a level no train of the model
# has, written to FILE.
marker_wav() { # FILE
  "$python" "$here/sink_gaps.py" marker "$1"
}

# The marker, played once in slot SLOT of the driver, is served (it ends
# and stays loaded: not given up).
play_marker() { # SLOT
  [[ "$(ask slot "$1")" == "slot $1" ]] || fail "no slot $1"
  [[ "$(ask load "Z:$out/marker.wav" 0)" == "load 1" ]] || fail "the marker was refused"
  [[ "$(ask play 0)" == "play 1" ]] || fail "the marker was not played"
  [[ "$(ask wait 20000)" == ended* ]] || fail "the marker did not end"
  [[ "$(ask state)" == "loaded 1 playing 0 "* ]] || fail "the marker was lost: $(ask state)"
}

# The samples of a u8 recording other than silence (128) and the marker
# (200), as "LEVEL xCOUNT" lines: none when only those two sounded.
foreign_levels() { # RECORDING
  od -An -v -tu1 "$1" | tr -s ' ' '\n' | grep -v '^$' | grep -vx '200\|128' | sort -n | uniq -c |
    head -5 || true
}

# How many samples of the marker's level a u8 recording holds.
marker_samples() { # RECORDING
  od -An -v -tu1 "$1" | tr -s ' ' '\n' | grep -cx 200 || true
}

# pulsegen-wav.exe --play, once: the image exactly at the sink (at another
# rate, held sample by sample).
play_once() { # FORMAT CHANNELS RATE
  local status=0
  model 1000 1000 1000
  sound_server_record "$out/once.raw"
  "$wine" "$wav" --play 2>"$out/stderr" &
  local player=$!
  # Until the server has the stream, for at most 30 s of wall-clock time
  # (the check of the stream's format below says what was there).
  local limit=$(($(date +%s) + 30))
  while [[ -z "$(timeout 10 pactl list short sink-inputs)" ]] && (($(date +%s) < limit)); do
    sleep 0.01
  done
  pactl list short sink-inputs >"$out/sink-inputs"
  expect_stream_spec "$@"
  wait "$player" || status=$?
  ((status == 0)) || fail "exit status $status after playing once"
  settle "$out/once.raw"
  sound_server_record_stop
  strip_gaps "$out/once.raw" "$out/once-stripped.raw"
  check once "$out/once-stripped.raw" || fail "the sink did not get the image"
  grep -q "^playing it once on the default output" "$out/stderr" || fail "no word of what plays"
}

case $case_name in
  once_u8)
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    play_once s16le 1 44100
    ;;
  once_48k)
    sound_server_start pulseaudio "$out/server" "s16le 2 48000"
    play_once s16le 2 48000
    ;;
  loop_stop)
    # A 1 s image looped for 3 s of sound, then stopped, and at once a
    # marker sound (a constant 200) played: the loop is whole periods
    # without a seam, and nothing of it sounds once the marker does,
    # although its stream held 500 ms and the server 100-150 ms more (had
    # Stop let them play, they would mix with the marker). Judged on the
    # sink's own clock, so a busy machine cannot blur it; the time from the
    # Stop to silence, as the recorder saw it, is printed.
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    model 1000 1000 1000
    marker_wav "$out/marker.wav"
    sound_server_record "$out/loop.raw"
    start_driver
    [[ "$(ask load "Z:$out/model.wav" "$(loop_frames)")" == "load 1" ]] || fail "load refused"
    [[ "$(ask play 1)" == "play 1" ]] || fail "play refused"
    wait_for_sound "$out/loop.raw" 3
    at=$(recorded_frames "$out/loop.raw")
    reply=$(ask stop)
    [[ "$reply" == "stop 1 "* ]] || fail "stop answered '$reply'"
    [[ "$(ask state)" == "loaded 1 playing 0 rate 44100" ]] || fail "after stop: $(ask state)"
    # In another slot, so that nothing done to the loop's slot ends it.
    [[ "$(ask slot 1)" == "slot 1" ]] || fail "no slot 1"
    [[ "$(ask load "Z:$out/marker.wav" 0)" == "load 1" ]] || fail "the marker was refused"
    [[ "$(ask play 0)" == "play 1" ]] || fail "the marker was not played"
    [[ "$(ask wait 20000)" == ended* ]] || fail "the marker did not end"
    settle "$out/loop.raw"
    sound_server_record_stop
    end_driver
    "$python" "$here/sink_gaps.py" split "$out/loop.raw" "$out/before.raw" "$out/marker.raw" \
      $(spec) 200 || fail "the marker never sounded alone"
    tail_ms=$(ms_to_silence "$out/before.raw" "$at")
    echo "stop took ${reply##* } us; the recorder heard silence $tail_ms ms after it was asked"
    [[ -z "$(tr -d '\310\200' <"$out/marker.raw")" ]] ||
      fail "the stopped loop sounded with the marker: $(od -An -tu1 "$out/marker.raw" |
        tr -s ' ' '\n' | grep -v '^$' | grep -vx '200\|128' | head -5 | tr '\n' ' ')"
    strip_gaps "$out/before.raw" "$out/loop-stripped.raw"
    check loop "$out/loop-stripped.raw" 3 || fail "the loop was not whole periods without a seam"
    ;;
  loop_untick)
    # A 300 ms image looped, then turned to once: whole passes, then the
    # image's own end (its 30-sample partial period), and the play ends by
    # itself within what the stream held and one image.
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    model 1000 1000 300
    sound_server_record "$out/untick.raw"
    start_driver
    [[ "$(ask load "Z:$out/model.wav" "$(loop_frames)")" == "load 1" ]] || fail "load refused"
    [[ "$(ask play 1)" == "play 1" ]] || fail "play refused"
    wait_for_sound "$out/untick.raw" 1
    at=$(recorded_frames "$out/untick.raw")
    [[ "$(ask loop 0)" == "loop 1" ]] || fail "the loop could not be turned to once"
    reply=$(ask wait 10000)
    [[ "$reply" == ended* ]] || fail "the play did not end: '$reply'"
    settle "$out/untick.raw"
    sound_server_record_stop
    end_driver
    tail_ms=$(ms_to_silence "$out/untick.raw" "$at")
    echo "unticked: the sink fell silent $tail_ms ms later; the layer said so after ${reply#ended } ms"
    # What the stream held (500 ms), the server's queue (150 ms) and one
    # image (300 ms), with room for a busy recorder; an end that waits for
    # more passes, or never comes, fails.
    awk -v t="$tail_ms" 'BEGIN {exit !(t < 2000)}' || fail "the end came $tail_ms ms after the untick"
    strip_gaps "$out/untick.raw" "$out/untick-stripped.raw"
    check loop_ends "$out/untick-stripped.raw" 3 || fail "not whole passes and the image's end"
    ;;
  no_server)
    # No server: Wine finds no output. pulsegen-wav says why and ends with
    # 1; the layer reports it as not connected (the window's error box).
    export PULSE_SERVER=unix:$out/none
    status=0
    "$wine" "$wav" --play --loop 2>"$out/stderr" || status=$?
    ((status == 1)) || fail "exit status $status without a server"
    grep -q "^pulsegen-wav: sound: no sound output: the system has no audio output device" \
      "$out/stderr" || fail "no line saying why"
    start_driver
    [[ "$(ask connected 5000)" == "connected 0" ]] || fail "the layer says it has an output"
    end_driver
    grep -q "^sound_driver: sound: no sound output: " "$out/stderr" || fail "the driver was not told why"
    ;;
  frozen_server)
    # A server that does not answer: PulseAudio stopped (SIGSTOP), which
    # holds every winepulse call that needs it, and so the layer's thread.
    # 1. Stopped before a looped play starts: the play is given up with one
    #    line within the layer's bound (2 s; the 20 s here only catch a
    #    hang), and once the server is continued nothing of it reaches the
    #    sink: a marker played then (another slot) sounds alone and whole.
    #    A second play while the layer's thread is still held is given up
    #    the same way.
    # 2. Stopped while a loop plays: given up the same way; continued, the
    #    loop's stream is dropped, not played on: nothing of it sounds with
    #    or after a marker played then, and no stream is left on the
    #    server. How long it sounded after the stop (what the server already
    #    held) is printed.
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    server_pid=${SOUND_SERVER_PIDS[0]%%:*}
    # The driver's lines, as Wine's text mode writes them (CR LF).
    reasons() { tr -d '\r' <"$out/stderr" | grep -cx "sound_driver: sound: the audio service does not answer" || true; }
    model 1000 1000 1000
    marker_wav "$out/marker.wav"
    sound_server_record "$out/before-play.raw"
    start_driver
    [[ "$(ask load "Z:$out/model.wav" "$(loop_frames)")" == "load 1" ]] || fail "load refused"
    kill -STOP "$server_pid"
    [[ "$(ask play 1)" == "play 1" ]] || fail "play refused"
    reply=$(ask wait 20000)
    [[ "$reply" == ended* ]] || fail "the play still plays with the server stopped"
    [[ "$(ask state)" == "loaded 0 playing 0 "* ]] || fail "not lost: $(ask state)"
    (($(reasons) == 1)) || fail "not one line saying why"
    echo "stopped before the play: given up after ${reply#ended } ms"
    # Played again while the layer's thread is still held: queued, and
    # given up the same way (the reason is not repeated without a success).
    [[ "$(ask load "Z:$out/model.wav" "$(loop_frames)")" == "load 1" ]] || fail "load refused"
    [[ "$(ask play 1)" == "play 1" ]] || fail "play refused"
    reply=$(ask wait 20000)
    [[ "$reply" == ended* ]] || fail "the second play still plays with the server stopped"
    [[ "$(ask state)" == "loaded 0 playing 0 "* ]] || fail "the second play not lost: $(ask state)"
    (($(reasons) == 1)) || fail "the reason was repeated"
    echo "played again while stopped: given up after ${reply#ended } ms"
    kill -CONT "$server_pid"
    play_marker 1
    settle "$out/before-play.raw"
    sound_server_record_stop
    [[ -z "$(foreign_levels "$out/before-play.raw")" ]] ||
      fail "the play given up sounded once the server went on: $(foreign_levels "$out/before-play.raw")"
    (($(marker_samples "$out/before-play.raw") == 4410)) ||
      fail "the marker after the server came back was not whole"

    sound_server_record "$out/mid-play.raw"
    [[ "$(ask slot 2)" == "slot 2" ]] || fail "no slot 2"
    [[ "$(ask load "Z:$out/model.wav" "$(loop_frames)")" == "load 1" ]] || fail "load refused"
    [[ "$(ask play 1)" == "play 1" ]] || fail "play refused"
    wait_for_sound "$out/mid-play.raw" 1
    at=$(recorded_frames "$out/mid-play.raw")
    kill -STOP "$server_pid"
    reply=$(ask wait 20000)
    [[ "$reply" == ended* ]] || fail "the loop still plays with the server stopped"
    [[ "$(ask state)" == "loaded 0 playing 0 "* ]] || fail "not lost: $(ask state)"
    # Said again: the marker succeeded in between.
    (($(reasons) == 2)) || fail "not one more line saying why"
    kill -CONT "$server_pid"
    play_marker 3
    # The given-up plays' streams are gone from the server, the marker's too.
    [[ -z "$(pactl list short sink-inputs)" ]] || fail "streams left: $(pactl list short sink-inputs)"
    settle "$out/mid-play.raw"
    sound_server_record_stop
    end_driver
    "$python" "$here/sink_gaps.py" split "$out/mid-play.raw" "$out/loop.raw" "$out/marker.raw" \
      $(spec) 200 || fail "the marker never sounded"
    [[ -z "$(foreign_levels "$out/marker.raw")" ]] ||
      fail "the loop given up played on: $(foreign_levels "$out/marker.raw")"
    (($(marker_samples "$out/marker.raw") == 4410)) || fail "the marker was not whole"
    echo "stopped while looping: given up after ${reply#ended } ms; the sink heard" \
      "$(ms_to_silence "$out/loop.raw" "$at") ms of the loop after the stop"
    ;;
  default_changed)
    # The default output changed while a program ran. The layer asks for
    # the default output afresh for every play, but Wine 8's winepulse reads
    # the output's format once per process: measured here, after the
    # default moved from a u8 mono 44.1 kHz sink A to an s16le stereo
    # 48 kHz sink B, the next play of the same process went to B as "s16le
    # 1ch 44100Hz", resampled by the server, and so did a play after
    # SoundLayerEnd and SoundLayerInit (a new thread, COM apartment and
    # device enumerator), while a new process got "s16le 2ch 48000Hz". What
    # holds is tested: after a play on A, a new process plays exactly at B's
    # rate and channels. The same process's next play is printed only.
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    marker_wav "$out/marker.wav"
    start_driver
    play_marker 0
    [[ "$(ask state)" == "loaded 1 playing 0 rate 44100" ]] || fail "not played on A: $(ask state)"
    pactl load-module module-null-sink sink_name=pulsegen_b format=s16le channels=2 rate=48000 \
      norewinds=1 >/dev/null
    pactl set-default-sink pulsegen_b
    SOUND_SINK=pulsegen_b # what sound_server_record and spec read
    [[ "$(spec)" == "s16le 2 48000" ]] || fail "sink B is '$(spec)'"
    play_marker 0
    echo "the same process after the change: $(ask state) (Wine keeps the first format)"
    end_driver
    play_once s16le 2 48000
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
