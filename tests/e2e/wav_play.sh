#!/usr/bin/env bash
# pulsegen-wav --play through real sound servers (tests/support/sound_server.sh):
# what reaches the sink, recorded from the null sink's monitor at the sink's
# own spec and judged by sink_check.py against the model's image
# (train_model.py), never against the program; the exit statuses; an
# output named with --device; no server, and a stopped one.
# Usage: wav_play.sh PULSEGEN_WAV OUTPUT_DIR CASE
# CASE: pa_once_u8 | pa_once_48k | pw_once | pa_loop | pw_loop | device |
#       no_server | frozen
set -euo pipefail
wav=$1
out=$2/$3
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
source "$here/../support/sound_server.sh"

rm -rf "$out"
mkdir -p "$out"
player=""
trap 'if [[ -n "$player" ]]; then kill -KILL "$player" 2>/dev/null || true; fi; sound_server_stop' EXIT
# As in sink_cases.sh: PulseAudio's monitor without rewinds holds all the
# sink plays; PipeWire's cycle long enough for a shared machine.
export SOUND_SERVER_NULL_SINK_ARGS=norewinds=1
export SOUND_SERVER_PW_QUANTUM=8192
# Job control: a command started in the background keeps SIGINT (a
# non-interactive shell would have it ignore SIGINT, as under nohup).
set -m

fail() {
  echo "FAIL ($case_name): $*" >&2
  [[ ! -f "$out/stderr" ]] || sed 's/^/  stderr: /' "$out/stderr" >&2
  exit 1
}

model() { # PAUSE PULSE SIZE: the model's image at 44100 Hz
  "$python" "$here/train_model.py" "$out/model.wav" "$1" "$2" "$3" 44100
}

check() { # once|loop|loop_ends RECORDING [PASSES]
  local spec
  read -ra spec < <(sound_server_sink_spec)
  "$python" "$here/sink_check.py" "$1" "$2" "${spec[@]}" "$out/model.wav" "${@:3}"
}

settle() { # RECORDING
  local spec
  read -ra spec < <(sound_server_sink_spec)
  "$python" "$here/sink_check.py" settle "$1" "${spec[@]}" 200 60 >/dev/null ||
    fail "the recording did not settle"
}

# Plays once with ARGS, waits for the exit, and judges the sink: the image
# once, exactly (at another rate, held sample by sample).
play_once() { # ARGS...
  local status=0
  sound_server_record "$out/once.raw"
  "$wav" --play "$@" 2>"$out/stderr" || status=$?
  ((status == 0)) || fail "exit status $status after playing once"
  settle "$out/once.raw"
  sound_server_record_stop
  check once "$out/once.raw" || fail "the sink did not get the image"
  grep -q "^playing it once on the default output$" "$out/stderr" || fail "no word of what plays"
}

# Loops with ARGS for 3 s, then SIGINT: the sink holds whole periods without
# a seam and falls silent at once; the exit status is 0.
play_loop() { # ARGS...
  local status=0 spec
  read -ra spec < <(sound_server_sink_spec)
  sound_server_record "$out/loop.raw"
  "$wav" --play --loop "$@" 2>"$out/stderr" &
  player=$!
  # Three seconds of sound at the sink (a bound against hangs only).
  "$python" - "$out/loop.raw" "${spec[@]}" <<'EOF' || fail "the loop did not sound for 3 s"
import array, sys, time
path, fmt, channels, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
code, silence = {"u8": ("B", 128), "s16le": ("h", 0), "float32le": ("f", 0.0)}[fmt]
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    data = array.array(code)
    blob = open(path, "rb").read()
    data.frombytes(blob[: len(blob) - len(blob) % (data.itemsize * channels)])
    sound = [i for i in range(0, len(data), channels) if data[i] != silence]
    if sound and (len(data) // channels - sound[0] // channels) >= 3 * rate:
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
EOF
  # An endless loop holds no large image: under 16 MB whatever --size says
  # (a sanitizer's own memory would not count as the program's).
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$player/status")
  echo "looping: peak resident size $hwm kB"
  if ! ldd "$wav" | grep -q 'libasan\|libtsan'; then
    ((hwm < 16384)) || fail "the loop holds $hwm kB"
  fi
  kill -INT "$player"
  wait "$player" || status=$?
  player=""
  ((status == 0)) || fail "exit status $status after SIGINT"
  settle "$out/loop.raw"
  sound_server_record_stop
  check loop "$out/loop.raw" 3 || fail "the loop was not whole periods without a seam"
  grep -q "^playing its whole periods in a loop on the default output, until interrupted (Ctrl-C)$" \
    "$out/stderr" || fail "no word of what plays"
}

case $case_name in
  pa_once_u8)
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    model 1000 3000 1000
    play_once --pause 1000 --pulse 3000 --size 1000
    ;;
  pa_once_48k)
    # An output at 48000 Hz, 16-bit stereo: the two levels only, every edge
    # within one sink sample of its time.
    sound_server_start pulseaudio "$out/server" "s16le 2 48000"
    model 1000 1000 1000
    play_once
    ;;
  pw_once)
    sound_server_start pipewire "$out/server"
    model 1000 1000 1000
    play_once
    ;;
  pa_loop)
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    model 1000 1000 1000
    play_loop
    ;;
  pw_loop)
    # 3000/1000 at 44100 Hz: periods of 176 samples, 59 high; and a length
    # of an hour, which the loop never holds.
    sound_server_start pipewire "$out/server"
    model 3000 1000 1000
    play_loop --pause 3000 --pulse 1000 --size 3600000
    ;;
  device)
    # A second output, named: the train plays there and not on the default;
    # an unknown name is said and ends with 1.
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    pactl load-module module-null-sink sink_name=other format=u8 rate=44100 channels=1 norewinds=1 \
      >/dev/null
    model 1000 1000 500
    sound_server_record "$out/default.raw"
    parec -d other.monitor --format=u8 --rate=44100 --channels=1 --raw --latency-msec=20 \
      >"$out/other.raw" &
    recorder=$!
    status=0
    "$wav" --play --size 500 --device other 2>"$out/stderr" || status=$?
    ((status == 0)) || fail "exit status $status playing on another output"
    "$python" "$here/sink_check.py" settle "$out/other.raw" u8 1 44100 200 60 >/dev/null ||
      fail "nothing reached the named output"
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    sound_server_record_stop
    "$python" "$here/sink_check.py" once "$out/other.raw" u8 1 44100 "$out/model.wav" ||
      fail "the named output did not get the image"
    [[ -z "$(tr -d '\200' <"$out/default.raw")" ]] || fail "the default output sounded too"
    status=0
    "$wav" --play --device nosuch 2>"$out/stderr" || status=$?
    ((status == 1)) || fail "exit status $status for an unknown output"
    grep -q "^pulsegen-wav: sound: the sound server has no output named 'nosuch'$" "$out/stderr" ||
      fail "the unknown output is not named"
    # --list-devices names both outputs as pactl does, each with the
    # description the server gives (module-null-sink's default for "other").
    status=0
    "$wav" --list-devices >"$out/list" 2>"$out/stderr" || status=$?
    ((status == 0)) || fail "--list-devices: exit status $status: $(cat "$out/stderr")"
    [[ ! -s $out/stderr ]] || fail "--list-devices said: $(cat "$out/stderr")"
    [[ $(cut -f1 "$out/list" | sort) == $(pactl list short sinks | cut -f2 | sort) ]] ||
      fail "--list-devices: $(cat "$out/list") against pactl's $(pactl list short sinks)"
    grep -qx $'other\tNull Output' "$out/list" || fail "no description for other: $(cat "$out/list")"
    ;;
  no_server)
    # No server at all: one line why, exit 1, at once.
    status=0
    PULSE_SERVER=unix:$out/none "$wav" --play --loop 2>"$out/stderr" || status=$?
    ((status == 1)) || fail "exit status $status without a server"
    grep -q "^pulsegen-wav: sound: no sound server: " "$out/stderr" || fail "no line saying why"
    status=0
    PULSE_SERVER=unix:$out/none "$wav" --list-devices >"$out/list" 2>"$out/stderr" || status=$?
    ((status == 1)) || fail "--list-devices: exit status $status without a server"
    [[ ! -s $out/list ]] || fail "--list-devices listed without a server: $(cat "$out/list")"
    grep -qx "pulsegen-wav: sound: no sound server: none is running for this user (Connection refused)" \
      "$out/stderr" || fail "--list-devices without a server: $(cat "$out/stderr")"
    ;;
  frozen)
    # A stopped server (SIGSTOP) holds up nothing: SIGINT ends the loop at
    # once (the bound of 10 s only catches a hang; the time is printed).
    sound_server_start pulseaudio "$out/server" "u8 1 44100"
    "$wav" --play --loop 2>"$out/stderr" &
    player=$!
    # Until the server has the stream, for at most 30 s of wall-clock time.
    limit=$(($(date +%s) + 30))
    until [[ -n "$(timeout 10 pactl list short sink-inputs)" ]]; do
      (($(date +%s) < limit)) || fail "no stream of pulsegen-wav on the server after 30 s"
      sleep 0.02
    done
    kill -STOP "${SOUND_SERVER_PIDS[0]%%:*}"
    t0=$(date +%s%N)
    kill -INT "$player"
    (sleep 10 && kill -KILL "$player" 2>/dev/null) >/dev/null 2>&1 &
    watchdog=$!
    status=0
    wait "$player" || status=$?
    player=""
    ms=$((($(date +%s%N) - t0) / 1000000))
    kill "$watchdog" 2>/dev/null || true
    kill -CONT "${SOUND_SERVER_PIDS[0]%%:*}"
    echo "SIGINT with the server stopped: exit after $ms ms"
    ((status == 0)) || fail "exit status $status after SIGINT with the server stopped"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
