#!/usr/bin/env bash
# What reaches a real sound server's sink, judged by sink_check.py against
# the model's image (train_model.py): pulsegen-wav's image played by a peer
# that sends it exactly (sink_peer.py | pacat), recorded from the null
# sink's monitor at the sink's own spec. This checks the servers, the
# recording and the checker on the sinks the program's playback must suit;
# the program's own playback cases use the same pieces (pulse.sh).
# Usage: sink_cases.sh PULSEGEN_WAV OUTPUT_DIR CASE
# CASE: pulseaudio_u8_mono | pulseaudio_s16_stereo | pulseaudio_48k | pipewire_48k
set -euo pipefail
wav=$1
out=$2/$3
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
source "$here/../support/sound_server.sh"

rm -rf "$out"
mkdir -p "$out"
trap sound_server_stop EXIT
# PulseAudio's monitor cannot follow a rewind: a stream that starts while
# the sink runs would lose its first samples there (as many as the
# recorder's latency, 882 at 44100 Hz) though the sink plays them. Without
# rewinds the monitor holds all the sink plays.
export SOUND_SERVER_NULL_SINK_ARGS=norewinds=1
# PipeWire's cycle as in the playback cases (pulse.sh): long enough that a
# server process held up on this shared machine misses no cycle.
export SOUND_SERVER_PW_QUANTUM=8192

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

# The model's image and pulsegen-wav's, for PAUSE PULSE SIZE (at 44100 Hz).
images() { # PAUSE PULSE SIZE
  "$python" "$here/train_model.py" "$out/model.wav" "$1" "$2" "$3" 44100
  "$wav" --pause "$1" --pulse "$2" --size "$3" -o "$out/image.wav" 2>/dev/null
}

# Plays the image (PASSES: its periods that many times over) at RATE in
# FORMAT, records the monitor, and judges the recording: "once" or "loop".
# EXPECT is pass, or fail with what the checker's message must say.
play_and_check() { # NAME RATE FORMAT PASSES EXPECT [MESSAGE]
  local name=$1 rate=$2 format=$3 passes=$4 expect=$5 spec status=0 mode=once
  read -ra spec < <(sound_server_sink_spec)
  sound_server_record "$out/$name.raw"
  # shellcheck disable=SC2086 # PASSES is empty or one number
  "$python" "$here/sink_peer.py" "$out/image.wav" "$rate" "$format" $passes |
    pacat --raw --format="$format" --rate="$rate" --channels=1 || fail "$name: pacat failed"
  "$python" "$here/sink_check.py" settle "$out/$name.raw" "${spec[@]}" 200 60 ||
    fail "$name: the recording did not settle"
  sound_server_record_stop
  [[ -z "$passes" ]] || mode=loop
  # shellcheck disable=SC2086 # PASSES is empty or one number
  "$python" "$here/sink_check.py" $mode "$out/$name.raw" "${spec[@]}" "$out/model.wav" $passes \
    >"$out/$name.check" 2>&1 || status=$?
  echo "$name ($rate Hz $format to a ${spec[*]} sink): $(cat "$out/$name.check")"
  if [[ $expect == pass ]]; then
    ((status == 0)) || fail "$name: the sink did not get the exact train"
  else
    ((status == 1)) || fail "$name: the checker accepted what it must reject (status $status)"
    grep -F -- "$6" "$out/$name.check" >/dev/null || fail "$name: rejected for another reason"
  fi
}

case $case_name in
  pulseaudio_u8_mono)
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    images 1000 3000 1000
    play_and_check once 44100 u8 "" pass
    play_and_check loop 44100 u8 5 pass
    ;;
  pulseaudio_s16_stereo)
    # 10 s at the defaults: every period of them (5012) at full scale.
    sound_server_start pulseaudio "$out/server" "s16le 2 44100"
    images 1000 1000 10000
    play_and_check once 44100 u8 "" pass
    images 1000 1000 1000
    play_and_check loop 44100 u8 5 pass
    ;;
  pulseaudio_48k)
    # Held to the sink's rate by the client, the train stays rectangular;
    # sent at 44100 Hz, the server's resampler makes it ring.
    sound_server_start pulseaudio "$out/server" "s16le 2 48000"
    images 1000 1000 1000
    play_and_check held 48000 s16le "" pass
    play_and_check held_loop 48000 s16le 5 pass
    play_and_check resampled 44100 u8 "" fail "off the two levels"
    ;;
  pipewire_48k)
    # PipeWire's graph and null sink run at 48000 Hz in float32. 10 s held
    # to 48 kHz by the client: every edge within a sample of its time.
    sound_server_start pipewire "$out/server"
    images 1000 1000 10000
    play_and_check held 48000 s16le "" pass
    images 1000 1000 1000
    play_and_check held_loop 48000 s16le 5 pass
    play_and_check resampled 44100 u8 "" fail "off the two levels"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
