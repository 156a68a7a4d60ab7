#!/usr/bin/env bash
# End to end on a real X server: the program shows its window, a screenshot is
# taken, a real WM_DELETE_WINDOW close request ends it with exit code 0.
# Usage: close_request.sh PULSEGEN X_CLOSE_REQUEST OUTPUT_DIR
set -euo pipefail
program=$1
close_request=$2
out=$3
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/x_input.sh"
start_xvfb
mkdir -p "$out"

"$program" &
pid=$!
window=$(find_main_window)
[[ -n "$window" ]] || { echo "FAIL: no window" >&2; kill "$pid"; exit 1; }

# Client area 300 x 150 (no window manager: no frame).
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$geometry" == "300x150" ]] || { echo "FAIL: window is $geometry" >&2; kill "$pid"; exit 1; }

# The controls are idle, as the window publishes them: pause, pulse, size,
# rate and Start enabled, Stop disabled, none of them enabled again since.
# The window may be mapped before its last control is made: the property is
# read again until it names all twelve (60 s, against hangs only).
for ((i = 0; i < 3000; i++)); do
  property=$(controls_property)
  [[ $(wc -w <<<"$property") -ge 12 ]] && break
  sleep 0.02
done
states=""
for c in 1 2 7 9 3 4; do states+="$(control_enabled "$property" $c)/$(control_times "$property" $c) "; done
[[ "$states" == "1/0 1/0 1/0 1/0 1/0 0/0 " ]] || {
  echo "FAIL: the window publishes controls '$property', not the idle state" >&2
  kill "$pid"
  exit 1
}

# And they are painted so: the fields and Start drawn enabled, Stop drawn
# disabled (pause, pulse, rate, size, Start, Stop as x,y,width,height in
# client pixels). The look is steady from the first paint on, so looking
# again until that paint has landed (bounded against a hang) misses nothing.
for ((i = 0; i < 100; i++)); do
  import -window "$window" "$out/window.png"
  flags=$(convert "$out/window.png" -depth 8 ppm:- | /usr/bin/python3 "$(dirname "$0")/window_state.py" \
    20,50,50,20 80,50,50,20 140,50,50,20 200,50,50,20 20,100,50,20 80,100,50,20)
  [[ "$flags" == "1 1 1 1 1 0" ]] && break
  sleep 0.2
done
[[ "$flags" == "1 1 1 1 1 0" ]] || {
  echo "FAIL: the screenshot shows controls $flags, not the idle state" >&2
  kill "$pid"
  exit 1
}

"$close_request" "$window"
set +e
timeout 60 tail --pid="$pid" -f /dev/null # a bound against hangs only
wait "$pid"
rc=$?
set -e
[[ $rc -eq 0 ]] || { echo "FAIL: exit code $rc after the close request" >&2; exit 1; }
echo "window $geometry, screenshot $out/window.png, exit code 0"
