#!/usr/bin/env bash
# Runs the sound layer's test program under Wine against a private
# PulseAudio (u8 mono 44100 Hz null sink) started for it, which Wine's
# winepulse reaches through PULSE_SERVER; its exit status is the program's.
# PULSE_LATENCY_MSEC: see sound_sink.sh.
# Usage: sound_layer.sh DIR PROGRAM.exe [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
shift
export PULSE_LATENCY_MSEC=200
exec "$here/../../support/sound_server.sh" run pulseaudio "$dir" "u8 1 44100" -- \
  "$here/../wine.sh" "$@"
