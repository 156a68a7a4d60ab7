#!/usr/bin/env bash
# Ending the program from outside while a looped sound plays, with OpenAL
# Soft's wave writer as the device: the capture must be complete (the device
# closed, the sizes filled in) however the program ends.
# Usage: ending.sh PULSEGEN OUTPUT_DIR CASE
# CASE: signals | nohup | destroyed | display_lost
set -euo pipefail
program=$1
out=$2/ending_$3
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
capture_check="/usr/bin/python3 $here/capture_check.py"
source "$here/xvfb.sh"
source "$here/x_input.sh"

rm -rf "$out"
mkdir -p "$out"
capture=$out/capture.wav
write_alsoft_config "$out/alsoft.conf" "$capture"

button_start=20,100,50,20
check_loop=200,70,100,20
one_run=44100 # samples of the default 1000 ms run

pid=""
window=""
fail() {
  echo "FAIL ($case_name, window manager ${E2E_WM:-none}): $*" >&2
  exit 1
}

start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
trap 'if [[ -n "$pid" ]]; then kill -KILL "$pid" 2>/dev/null || true; fi; '"$xvfb_cleanup" EXIT

# Starts the program (through the launcher given, e.g. nohup), checks the
# loop box and starts a run, then waits until more than one pass has played.
start_looping() { # [LAUNCHER...]
  rm -f "$capture"
  # A shell ignores SIGINT in what it starts in the background: undo that.
  ALSOFT_DRIVERS=wave ALSOFT_CONF="$out/alsoft.conf" env --default-signal=INT "$@" "$program" \
    2>"$out/stderr" &
  pid=$!
  window=$(find_main_window)
  [[ -n "$window" ]] || fail "no window"
  click "$check_loop" 8
  click "$button_start"
  $capture_check wait "$capture" $((one_run * 3 / 2)) 30 >/dev/null || fail "the loop did not play"
}

# Waits for the program to exit by itself; sets rc to its exit status.
wait_exit() {
  set +e
  timeout 60 tail --pid="$pid" -f /dev/null
  kill -KILL "$pid" 2>/dev/null # still alive: the wait below reports it
  wait "$pid"
  rc=$?
  set -e
  pid=""
}

expect_complete() { # WHAT
  $capture_check complete "$capture" $((one_run * 3 / 2)) >/dev/null ||
    fail "$1: the capture was left incomplete"
}

case "$case_name" in
  signals)
    # Each of SIGTERM, SIGINT and SIGHUP is a close request: exit code 0.
    for signal in TERM INT HUP; do
      start_looping
      kill -s "$signal" "$pid"
      wait_exit
      [[ $rc -eq 0 ]] || fail "SIG$signal: exit code $rc"
      expect_complete "SIG$signal"
      echo "SIG$signal: exit code 0, capture complete"
    done
    ;;

  nohup)
    # A signal ignored when the program starts stays ignored.
    start_looping nohup
    kill -s HUP "$pid"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "SIGHUP ended the program started with nohup"
    kill -s TERM "$pid"
    wait_exit
    [[ $rc -eq 0 ]] || fail "SIGTERM after the ignored SIGHUP: exit code $rc"
    expect_complete "SIGTERM"
    echo "SIGHUP ignored under nohup; SIGTERM: exit code 0, capture complete"
    ;;

  destroyed)
    # Another client destroys the window: a close request as well.
    start_looping
    xdotool windowclose "$window"
    wait_exit
    [[ $rc -eq 0 ]] || fail "exit code $rc after the window was destroyed"
    expect_complete "window destroyed"
    echo "window destroyed: exit code 0, capture complete"
    ;;

  display_lost)
    # The X server goes away: a one-line message and exit code 1,
    # but only after the sound device is closed.
    start_looping
    kill "$XVFB_PID"
    wait_exit
    [[ $rc -eq 1 ]] || fail "exit code $rc after the display went away, expected 1"
    lines=$(grep -c '^pulsegen: ' "$out/stderr" || true)
    [[ $lines -eq 1 ]] || fail "$lines lines of ours on standard error: $(cat "$out/stderr")"
    expect_complete "display lost"
    echo "display lost: exit code $rc, '$(grep '^pulsegen: ' "$out/stderr")', capture complete"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name, window manager $E2E_WM)"
