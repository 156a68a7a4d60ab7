#!/usr/bin/env bash
# pulsegen.exe under Wine, beside its yardsticks, in one run on a private
# Xvfb with metacity and one private PulseAudio (null sink u8 mono 44100 Hz,
# norewinds=1, so its monitor holds every sample it plays):
#   1. exec -> window mapped (the first MapNotify on the root, as
#      bench/startup.sh times it): pulsegen.exe beside a one-label Win32
#      window (bench/windows/one_label.cpp) and the Linux program; Wine's
#      own start-up is shared by a wineserver kept alive (-p), warmed by one
#      untimed round; each program is ended with SIGTERM;
#   2. Start -> first sample and Stop -> silence at the sink's monitor
#      (bench/monitor_timing.py, samples dated on the sample clock), Start
#      and Stop clicked through XTEST: pulsegen.exe beside the Linux program.
#      Wine has no WAV player of its own that a script can drive, so the
#      Linux program is the yardstick;
#   3. wake-ups a second (context switches of all threads, over 10 s) idle
#      and while a loop plays: pulsegen.exe's process and the wineserver
#      it shares, beside the Linux program.
# Every Wine process gets PULSE_LATENCY_MSEC=200, as the tests give it
# (Wine's stream otherwise holds only 5-20 ms). Figures are medians with
# the range (min-max) of RUNS runs (1, 2) or ROUNDS windows (3); they
# measure, they assert nothing. Processes are ended by PID, never by name.
# Usage: bench/windows.sh [WINDOWS_BUILD] [LINUX_BUILD] [RUNS] [ROUNDS]
#        (defaults: build-windows, build, 10, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
win=$(cd "${1:-build-windows}" && pwd)
linux=$(cd "${2:-build}" && pwd)
runs=${3:-10}
rounds=${4:-3}
source tests/e2e/xvfb.sh
source tests/support/sound_server.sh
work=$(mktemp -d)
wine=/usr/lib/wine/wine64
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A fresh prefix (about 15 s) with Wine's X11 driver; its first server is
# ended so that the one kept alive below starts on our display.
tests/windows/wine_prefix.sh start "$WINEPREFIX" >/dev/null
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f </dev/null >/dev/null 2>&1
tests/windows/wine_prefix.sh stop "$WINEPREFIX"

PULSEGEN_E2E_WM=metacity start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
server_pid="" pid=""
gone() { # PID: waits (up to 30 s, against hangs) until PID has ended
  local i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
}
end_pid() { # PID: ends a process this script started, by its PID
  [[ -n "$1" ]] || return 0
  kill "$1" 2>/dev/null || true
  gone "$1"
}
end_wine() {
  [[ -n "$server_pid" ]] || return 0
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap 'end_pid "$pid"; end_wine; sound_server_stop; rm -rf "'"$work"'"; '"$xvfb_cleanup" EXIT
SOUND_SERVER_NULL_SINK_ARGS=norewinds=1 sound_server_start pulseaudio "$work/sound" "u8 1 44100" \
  >/dev/null
read -ra spec < <(sound_server_sink_spec)
/usr/lib/wine/wineserver -f -p </dev/null >/dev/null 2>&1 &
server_pid=$!

exe=$win/src/gui/pulsegen.exe
label_exe=$win/bench/windows/one_label_win32.exe
wine_env=(env PULSE_LATENCY_MSEC=200 "$wine")

median_range() { # "NUMBERS": a blank-separated list; prints "median (min-max)"
  tr -s ' ' '\n' <<<"$1" | grep . | sort -g | awk '{a[NR] = $1} END {printf "%s (%s-%s)", a[int((NR + 1) / 2)], a[1], a[NR]}'
}

# 1. exec -> mapped, in ms; PROGRAM... is the command line.
map_ms() {
  local line
  line=$("$linux/tests/e2e/x_wait_map" "$@" 2>/dev/null)
  pid=$(sed -E 's/.*pid=([0-9]+).*/\1/' <<<"$line")
  end_pid "$pid"
  pid=""
  awk -v us="$(sed -E 's/.*map_us=([0-9]+).*/\1/' <<<"$line")" 'BEGIN {printf "%.1f", us / 1000}'
}
declare -A maps starts stops idle loop server_idle server_loop
map_ms "${wine_env[@]}" "$label_exe" >/dev/null # warms Wine's own processes (explorer.exe, ...)
map_ms "${wine_env[@]}" "$exe" >/dev/null
for ((i = 0; i < runs; i++)); do
  maps[label]+="$(map_ms "${wine_env[@]}" "$label_exe") "
  maps[exe]+="$(map_ms "${wine_env[@]}" "$exe") "
  maps[linux]+="$(map_ms "$linux/src/gui/pulsegen") "
done

# Context switches of all of PID's threads so far.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'; }
# Wake-ups a second over 10 s of PID and of the wineserver: "PID_RATE SERVER_RATE".
wakeups() { # PID
  local a0 b0
  a0=$(switches "$1") b0=$(switches "$server_pid")
  sleep 10
  awk -v a="$(($(switches "$1") - a0))" -v b="$(($(switches "$server_pid") - b0))" \
    'BEGIN {printf "%.1f %.1f\n", a / 10, b / 10}'
}

# Starts one program (exe or linux) and sets start_at, stop_at and loop_at
# (root pixels: the middle of Start, Stop and the loop box).
start_program() { # exe|linux
  if [[ $1 == exe ]]; then
    local state=$work/state.txt n=0
    rm -f "$state"
    PULSEGEN_TEST_STATE_FILE="Z:${state//\//\\}" "${wine_env[@]}" "$exe" >/dev/null 2>&1 &
    pid=$!
    until [[ -s $state ]] && grep -q '^control 10 ' "$state" && grep -q '^client ' "$state"; do
      ((n++ < 1200)) || { echo "pulsegen.exe published no window" >&2 && exit 1; }
      sleep 0.05
    done
    at() { # CONTROL: its middle on the root, from "client X Y W H" and "control N KIND E C X Y W H"
      awk -v n="$1" '$1 == "client" {x = $2; y = $3} $1 == "control" && $2 == n {cx = $6 + int($8 / 2); cy = $7 + int($9 / 2)}
        END {print x + cx "," y + cy}' "$state"
    }
    start_at=$(at 3) stop_at=$(at 4) loop_at=$(at 10)
  else
    "$linux/src/gui/pulsegen" >/dev/null 2>&1 &
    pid=$!
    local window X Y
    window=$({ timeout 60 xdotool search --sync --onlyvisible --pid "$pid" || true; } | head -1)
    [[ -n $window ]] || { echo "pulsegen showed no window" >&2 && exit 1; }
    # Its client area on the root (xdotool's own figure counts metacity's
    # frame offset twice).
    X=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $NF}')
    Y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $NF}')
    start_at="$((X + 45)),$((Y + 110))" stop_at="$((X + 105)),$((Y + 110))" loop_at="$((X + 208)),$((Y + 80))"
  fi
}
click_at() { xdotool mousemove "${1%,*}" "${1#*,}" click 1; }

# 2 and 3, one program alive at a time (both windows are centred).
for p in exe linux; do
  start_program "$p"
  sleep 2 # past the start-up
  for ((i = 0; i < runs; i++)); do
    sleep 1.2 # idle again
    timing=$(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" "click:$start_at" "click:$stop_at") ||
      { echo "no timing for $p (Start at $start_at, Stop at $stop_at)" >&2 && exit 1; }
    read -r s t _ <<<"$timing"
    starts[$p]+="$s " stops[$p]+="$t "
  done
  sleep 2
  for ((i = 0; i < rounds; i++)); do
    read -r a b < <(wakeups "$pid")
    idle[$p]+="$a " server_idle[$p]+="$b "
  done
  click_at "$loop_at" # looped from now on
  click_at "$start_at"
  sleep 1
  for ((i = 0; i < rounds; i++)); do
    read -r a b < <(wakeups "$pid")
    loop[$p]+="$a " server_loop[$p]+="$b "
  done
  # The loop must still be playing, or the figures above are idle ones.
  [[ $(sound_server_sink_state) == RUNNING ]] || echo "warning: $p's loop was not playing" >&2
  click_at "$stop_at"
  end_pid "$pid"
  pid=""
done

# The table.
printf 'Medians (min-max) of %d runs; wake-ups of %d windows of 10 s. Sink %s.\n' "$runs" "$rounds" "${spec[*]}"
{
  printf 'program|exec->mapped ms|Start->sound ms|Stop->silence ms|idle wake/s|loop wake/s|wineserver idle wake/s|wineserver loop wake/s\n'
  printf 'one_label.exe (Wine)|%s|-|-|-|-|-|-\n' "$(median_range "${maps[label]}")"
  printf 'pulsegen.exe (Wine)|%s|%s|%s|%s|%s|%s|%s\n' "$(median_range "${maps[exe]}")" \
    "$(median_range "${starts[exe]}")" "$(median_range "${stops[exe]}")" "$(median_range "${idle[exe]}")" \
    "$(median_range "${loop[exe]}")" "$(median_range "${server_idle[exe]}")" "$(median_range "${server_loop[exe]}")"
  printf 'pulsegen (Linux)|%s|%s|%s|%s|%s|-|-\n' "$(median_range "${maps[linux]}")" \
    "$(median_range "${starts[linux]}")" "$(median_range "${stops[linux]}")" "$(median_range "${idle[linux]}")" \
    "$(median_range "${loop[linux]}")"
} | column -t -s '|'
printf '(Wine processes with PULSE_LATENCY_MSEC=200; the wineserver serves all Wine processes of the\n'
printf ' prefix; a Stop of 0.0 ms: the sound ended before the click could be told apart at the sink)\n'
