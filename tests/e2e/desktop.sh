#!/usr/bin/env bash
# The window among other X clients, on a bare server or under a window
# manager (PULSEGEN_E2E_WM, see xvfb.sh).
# Usage: desktop.sh PULSEGEN X_CLOSE_REQUEST CASE
# CASE: placement | keys
set -euo pipefail
program=$1
close_request=$2
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"
source "$here/x_input.sh"

screen_w=640 screen_h=400 # as xvfb.sh starts the server
client_w=300 client_h=150
field_pause=20,50,50,20

pid=""
window=""
fail() {
  echo "FAIL ($case_name, window manager $E2E_WM): $*" >&2
  exit 1
}

start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
trap 'if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi; '"$xvfb_cleanup" EXIT

ALSOFT_DRIVERS=null "$program" &
pid=$!
window=$(find_main_window)
[[ -n "$window" ]] || fail "no window"

client_geometry() { # prints "X Y W H" of the client area, absolute
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# Waits until the client area stands at X Y with the fixed size.
expect_client_at() { # X Y
  local geometry i
  for ((i = 0; i < 400; i++)); do # 20 s: a bound against hangs only
    geometry=$(client_geometry)
    [[ "$geometry" == "$1 $2 $client_w $client_h" ]] && return 0
    sleep 0.05
  done
  fail "client area at '$geometry' (x y w h), expected '$1 $2 $client_w $client_h'"
}

case "$case_name" in
  placement)
    if [[ "$E2E_WM" == none ]]; then
      # No frame: the client area itself is centred.
      xprop -id "$window" _NET_FRAME_EXTENTS | grep 'not found' >/dev/null ||
        fail "frame extents without a window manager"
      expect_client_at $(((screen_w - client_w) / 2)) $(((screen_h - client_h) / 2))
      echo "client area centred at $(client_geometry)"
    else
      # The outer frame (client plus the extents the window manager reports)
      # is centred, truncated.
      extents=""
      for ((i = 0; i < 400; i++)); do # 20 s: a bound against hangs only
        extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
        [[ -n "$extents" ]] && break
        sleep 0.05
      done
      [[ -n "$extents" ]] || fail "the window manager reported no frame"
      read -r left right top bottom <<<"$extents"
      outer_w=$((client_w + left + right)) outer_h=$((client_h + top + bottom))
      frame_x=$(((screen_w - outer_w) / 2)) frame_y=$(((screen_h - outer_h) / 2))
      expect_client_at $((frame_x + left)) $((frame_y + top))
      echo "frame $left $right $top $bottom, outer frame at $frame_x,$frame_y"

      # Only a close box: neither minimise nor maximise nor resize.
      actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
      [[ "$actions" == *_NET_WM_ACTION_CLOSE* ]] || fail "cannot be closed: $actions"
      for forbidden in MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE FULLSCREEN; do
        [[ "$actions" != *_NET_WM_ACTION_$forbidden* ]] || fail "offers $forbidden: $actions"
      done
      # A resize asked for by another client is refused.
      xdotool windowsize "$window" 500 300
      sleep 0.5
      expect_client_at $((frame_x + left)) $((frame_y + top))
      echo "allowed: ${actions#*= }; resize refused"
    fi
    ;;

  keys)
    # Letters typed, or with Alt or Super held, are refused; digits go in.
    click "$field_pause"
    xdotool key ctrl+a
    xdotool type a1b2
    xdotool key alt+x super+y
    text=$(read_field "$field_pause")
    [[ "$text" == 12 ]] || fail "the field reads '$text', expected '12'"
    echo "field reads '$text'"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

"$close_request" "$window" || fail "close request not delivered"
set +e
timeout 60 tail --pid="$pid" -f /dev/null # a bound against hangs only
wait "$pid"
rc=$?
set -e
pid=""
[[ $rc -eq 0 ]] || fail "exit code $rc after the close request"
echo "PASS ($case_name, window manager $E2E_WM)"
