#!/usr/bin/env bash
# The long leak soak: 10,000 short runs to their end, then a looped run of
# 10 minutes with the loop box toggled every 100 ms, the heap in use sampled
# throughout (tests/soak/soak.cpp; the suite runs a short form).
# Usage: bench/soak.sh [BUILD_DIR] [RUNS] [LOOP_SECONDS]  (defaults: build, 10000, 600)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runtime=$(mktemp -d)
chmod 700 "$runtime"
source tests/support/sound_server.sh
trap 'sound_server_stop; rm -rf "$runtime"' EXIT
sound_server_start pulseaudio "$runtime/server" # a private PulseAudio
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$build/tests/soak/soak" "${2:-10000}" "${3:-600}"
