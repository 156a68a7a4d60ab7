#!/usr/bin/env bash
# The window's own title bar on a Wayland compositor that draws no
# decorations (weston, headless), on an output of scale 1 or 2:
# gui_wayland_frame checks it on the real widgets, in logical pixels, and
# that the output's scale reaches the window.
# Usage: wayland_frame.sh GUI_WAYLAND_FRAME SCALE
set -euo pipefail
binary=$1
scale=$2
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=pulsegen-frame-$$
weston_pid=""
trap 'if [[ -n "$weston_pid" ]]; then kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; fi; rm -rf "$runtime"' EXIT

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  --scale="$scale" \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for ((i = 0; i < 600; i++)); do
  [[ -S "$runtime/$socket" ]] && break
  sleep 0.05
done
[[ -S "$runtime/$socket" ]] || {
  echo "FAIL: weston did not start: $(cat "$runtime/weston.log")" >&2
  exit 1
}
# Sanitizer builds, as in wayland.sh: the leaks of the toolkit's Wayland
# libraries are told apart by name only with full stacks (lsan.supp), and the
# Wayland connection's mutex, which Mesa's EGL unlocks from a library it
# unloads again, is no misuse of ours.
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0" \
  TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_mutex_bugs=0" \
  LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= \
  PULSEGEN_OUTPUT_SCALE="$scale" "$binary"
