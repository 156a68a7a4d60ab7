#!/usr/bin/env bash
# Wayland: with only WAYLAND_DISPLAY set the program runs natively on a
# Wayland compositor (weston, headless) and creates its window there with its
# caption; with DISPLAY set as well it keeps to X11, where it can place its
# window. The client's own protocol log (WAYLAND_DEBUG=1) tells which.
# Usage: wayland.sh PULSEGEN
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"

caption="Прямоугольные импульсы"
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=pulsegen-e2e-$$
weston_pid=""
pid=""
fail() {
  echo "FAIL (wayland): $*" >&2
  exit 1
}

start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
trap 'for p in $pid $weston_pid; do kill "$p" 2>/dev/null || true; done; rm -rf "'"$runtime"'"; '"$xvfb_cleanup" EXIT

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for ((i = 0; i < 600; i++)); do # 30 s: a bound against hangs only
  [[ -S "$runtime/$socket" ]] && break
  sleep 0.05
done
[[ -S "$runtime/$socket" ]] || fail "weston did not start: $(cat "$runtime/weston.log")"

# Starts the program with the given display variables and WAYLAND_DEBUG=1.
# Sanitizer builds: the leaks of the toolkit's Wayland libraries are told
# apart by name only with full stacks (see tests/sanitizers/lsan.supp); and
# Mesa's EGL, which the toolkit loads and unloads again, unlocks the Wayland
# connection's mutex that the Wayland library locked, which ThreadSanitizer
# takes for a misuse (it cannot be silenced by library: that one is unloaded).
start_program() { # ENV ASSIGNMENTS...
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0" \
    TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_mutex_bugs=0" \
    WAYLAND_DEBUG=1 ALSOFT_DRIVERS=null "$@" "$program" 2>"$runtime/client.log" &
  pid=$!
}

# Ends the program with SIGTERM, a close request: exit code 0.
end_program() {
  local rc
  kill -s TERM "$pid"
  set +e
  timeout 60 tail --pid="$pid" -f /dev/null # a bound against hangs only
  wait "$pid"
  rc=$?
  set -e
  pid=""
  [[ $rc -eq 0 ]] || fail "$1: exit code $rc after SIGTERM: $(grep -av "^\[" "$runtime/client.log" | tail -40)"
}

title_pattern='xdg_toplevel@[0-9]+\.set_title\("'"$caption"'"\)'

# Only WAYLAND_DISPLAY: a native Wayland window with the caption.
start_program WAYLAND_DISPLAY="$socket"
for ((i = 0; i < 1200; i++)); do # 60 s: a bound against hangs only
  grep -qaE "$title_pattern" "$runtime/client.log" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended: $(grep -av '^\[' "$runtime/client.log")"
  sleep 0.05
done
grep -qaE "$title_pattern" "$runtime/client.log" || fail "no window titled '$caption' on Wayland"
echo "Wayland: $(grep -aoE "$title_pattern" "$runtime/client.log" | head -1)"
end_program "Wayland"

# Both set: the window appears on the X server, and no Wayland traffic.
start_program WAYLAND_DISPLAY="$socket" DISPLAY="$DISPLAY"
window=$(find_main_window)
[[ -n "$window" ]] || fail "with both displays set, no window on X11"
if grep -qaE 'xdg_|wl_display' "$runtime/client.log"; then
  fail "with both displays set, the program spoke Wayland"
fi
echo "DISPLAY and WAYLAND_DISPLAY: window $window on X11"
end_program "X11"
echo "PASS (wayland)"
