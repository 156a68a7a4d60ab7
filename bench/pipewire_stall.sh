#!/usr/bin/env bash
# What a held-up pipewire-pulse does to the samples at the sink, at
# PipeWire's own graph cycle and at the cycle the tests use
# (SOUND_SERVER_PW_QUANTUM in tests/e2e/pulse.sh). A peer (paplay) plays 3 s
# of the defaults at the graph's 48 kHz through a private PipeWire, recorded
# at the null sink's monitor; meanwhile pipewire-pulse is stopped (SIGSTOP)
# STALLS times for STALL_MS each, as a stolen CPU on a shared machine holds
# it up. sink_check.py then says whether the recording is the exact image:
# a missed cycle shows as a run of exact zeros inside the sound.
# Usage: bench/pipewire_stall.sh [BUILD_DIR] [TRIALS] [STALL_MS] [STALLS]
#        (defaults: build, 4, 15, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
trials=${2:-4}
stall_ms=${3:-15}
stalls=${4:-5}
source tests/support/sound_server.sh
out=$(mktemp -d)
trap 'sound_server_stop; rm -rf "$out"' EXIT
"$build/src/cli/pulsegen-wav" --pulse 3000 --size 3000 --rate 48000 -o "$out/image.wav" 2>/dev/null
stall=$(printf '0.%03d' "$stall_ms")

trial() { # QUANTUM (empty: PipeWire's own)
  SOUND_SERVER_PW_QUANTUM=$1 sound_server_start pipewire "$out/server" >/dev/null
  sound_server_record "$out/recording.raw"
  local pulse_pid player spec
  pulse_pid=${SOUND_SERVER_PIDS[-1]%%:*} # started last (sound_server.sh)
  paplay "$out/image.wav" &
  player=$!
  sleep 0.5
  for ((s = 0; s < stalls; s++)); do
    kill -STOP "$pulse_pid"
    sleep "$stall"
    kill -CONT "$pulse_pid"
    sleep 0.3
  done
  wait "$player"
  sleep 0.5
  sound_server_record_stop
  read -ra spec < <(sound_server_sink_spec)
  sound_server_stop
  /usr/bin/python3 tests/e2e/sink_check.py once "$out/recording.raw" "${spec[@]}" "$out/image.wav" 2>&1 |
    cut -c1-100
}

for quantum in "" 8192; do
  name=${quantum:-default}
  for ((t = 1; t <= trials; t++)); do
    echo "cycle $name, $stalls stalls of $stall_ms ms: $(trial "$quantum")"
  done
done
