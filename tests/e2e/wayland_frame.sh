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
# Runs the binary's cases that FILTER selects against the compositor, with
# ASAN_EXTRA added to ASAN_OPTIONS; fails unless they pass and WANT of them
# ran (a filter that no longer matches would pass with none). Their output
# goes on as it comes, so that CTest's bound on a hang shows the case.
run_cases() { # FILTER WANT ASAN_EXTRA
  local asan=${ASAN_OPTIONS:-}
  [[ -z "$3" ]] || asan=${asan:+$asan:}$3
  env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    ASAN_OPTIONS="$asan" TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_mutex_bugs=0" \
    LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= \
    PULSEGEN_OUTPUT_SCALE="$scale" "$binary" --gtest_filter="$1" 2>&1 | tee "$runtime/cases.log"
  grep -q "^\[  PASSED  \] $2 tests\?\.$" "$runtime/cases.log" || {
    echo "FAIL: --gtest_filter=$1 ran other than $2 case(s)" >&2
    exit 1
  }
}

ends=WaylandFrame.EndsEveryTimeWhileTheMachineIsBusy
# Sanitizer builds, as in wayland.sh: the leaks of the toolkit's Wayland
# libraries are told apart by name only with full stacks (lsan.supp), and the
# Wayland connection's mutex, which Mesa's EGL unlocks from a library it
# unloads again, is no misuse of ours.
run_cases "-$ends" 2 fast_unwind_on_malloc=0
# The 100 ends in a process of their own, with AddressSanitizer's fast
# unwinding: unwinding every allocation in full made each end about 15 times
# slower (2.4 s against 0.15 s, load 6) and hid the hang the case is there
# for (without the layer's fix: no hang in 250 ends, against hangs in 2 of 3
# runs of 100 with fast unwinding). Its leaks are told apart all the same.
run_cases "$ends" 1 ""
