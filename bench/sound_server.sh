#!/usr/bin/env bash
# pulsegen through a real sound server: a private PulseAudio with a null sink
# (see tests/e2e/pulse.sh), OpenAL Soft's pulse backend, a private Xvfb, real
# clicks. Beside it, paplay playing the same train from a file.
#   - wake-ups a second and CPU over 10 s: pulsegen idle, pulsegen looping
#     at the defaults, paplay playing
#   - Start -> first sample, Stop -> silence at the sink's monitor (medians),
#     pulsegen's clicks beside paplay's start and interrupt
# Usage: bench/sound_server.sh [BUILD_DIR] [RUNS]   (defaults: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
source tests/e2e/xvfb.sh
source tests/e2e/pulse.sh
work=$(mktemp -d)
start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
pid=""
trap 'if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi; pkill -x paplay || true; pulse_stop; rm -rf "'"$work"'"; '"$xvfb_cleanup" EXIT
pulse_start "$work/pulse"
export ALSOFT_DRIVERS=pulse XDG_RUNTIME_DIR=$work/pulse/runtime

# Wake-ups a second and CPU seconds of process PID over SECONDS: the context
# switches of all its threads, and its user + system time.
usage_of() { # PID SECONDS
  local pid=$1 seconds=$2 before after cpu0 cpu1 tck
  tck=$(getconf CLK_TCK)
  switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s}'; }
  cputicks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
  before=$(switches "$pid")
  cpu0=$(cputicks "$pid")
  sleep "$seconds"
  after=$(switches "$pid")
  cpu1=$(cputicks "$pid")
  printf '%6.1f wake-ups/s, CPU %.2f s' "$(bc -l <<<"($after - $before) / $seconds")" \
    "$(bc -l <<<"($cpu1 - $cpu0) / $tck")"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

"$build/src/cli/pulsegen-wav" --size 1000 -o "$work/one.wav" 2>/dev/null
"$build/src/cli/pulsegen-wav" --size 12000 -o "$work/twelve.wav" 2>/dev/null

"$build/src/gui/pulsegen" >"$work/program.log" 2>&1 &
pid=$!
window=$(find_main_window)
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
start_xy=(45 110)
stop_xy=(105 110)
loop_xy=(208 80)

sleep 2 # past the start-up and the idle pause
echo "pulsegen idle:               $(usage_of "$pid" 10)   (target <= 2 wake-ups/s, CPU 0)"
click "${loop_xy[@]}"
click "${start_xy[@]}"
sleep 1
echo "pulsegen looping (defaults): $(usage_of "$pid" 10)"
click "${stop_xy[@]}"
click "${loop_xy[@]}"
paplay "$work/twelve.wav" &
player=$!
sleep 1
echo "paplay playing:              $(usage_of "$player" 10)"
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true

# The clicks go through x_click (XTEST, one round trip): xdotool itself
# takes about 100 ms to return, which would blur the figures.
starts=() stops=() pa_starts=() pa_stops=()
for ((i = 0; i < runs; i++)); do
  sleep 0.6 # idle: the output is paused again
  xdotool mousemove --window "$window" "${start_xy[@]}"
  starts+=("$(bench/monitor_timing.py start "$PULSE_SINK" -- "$build/bench/x_click")")
  xdotool mousemove --window "$window" "${stop_xy[@]}"
  stops+=("$(bench/monitor_timing.py stop "$PULSE_SINK" -- "$build/bench/x_click")")
  sleep 0.6
  pa_starts+=("$(bench/monitor_timing.py start "$PULSE_SINK" -- paplay "$work/one.wav")")
  pa_stops+=("$(bench/monitor_timing.py stop "$PULSE_SINK" -- pkill -INT -x paplay)")
done
printf 'Start -> first sample at the sink: pulsegen %6.1f ms, paplay %6.1f ms (medians of %d)\n' \
  "$(median "${starts[@]}")" "$(median "${pa_starts[@]}")" "$runs"
printf 'Stop -> silence at the sink:       pulsegen %6.1f ms, paplay %6.1f ms\n' \
  "$(median "${stops[@]}")" "$(median "${pa_stops[@]}")"
