# Sourced by the end-to-end tests and benchmarks: starts a private Xvfb on a
# free display number and ends it when the calling script exits.
# After `start_xvfb`, DISPLAY is set and XVFB_PID holds the server's pid.
# With PULSEGEN_E2E_WM=metacity a window manager runs on it as well, as on a
# desktop (metacity, the classic GNOME one, which honours the standard window
# hints); E2E_WM then says which ("metacity", or "none" on a bare server).

# -noreset: by default the server starts afresh whenever its last client
# leaves (the program's own display probe is such a client), and a client
# that comes meanwhile is turned away ("Can't open display").
# When the script fails, the server's log, the window manager's and the
# environment the script started with are kept in xvfb-failures/ under the
# working folder (the test's build folder under CTest), and said so.
keep_on_failure() { # STATUS DIR
  (($1 != 0 && $1 != 77)) || return 0 # 77: a skipped case
  local keep
  keep="$PWD/xvfb-failures/$(date +%Y%m%d-%H%M%S)-$$"
  mkdir -p "$keep" && cp -r "$2"/. "$keep"/ 2>/dev/null &&
    echo "Xvfb's log and the environment are kept in $keep" >&2
}

start_xvfb() {
  local dir
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/log" 2>&1 &
  XVFB_PID=$!
  WM_PID=""
  # Each step may find its process gone already; none may fail the script.
  env >"$dir/env"
  trap 'keep_on_failure $? "'"$dir"'"; if [[ -n "$WM_PID" ]]; then kill "$WM_PID" 2>/dev/null || true; wait "$WM_PID" 2>/dev/null || true; fi; kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; rm -rf "'"$dir"'"' EXIT
  local i
  for ((i = 0; i < 600; i++)); do # 30 s: a bound against hangs only
    if [[ -s "$dir/display" ]]; then
      export DISPLAY=":$(tr -d '\n' <"$dir/display")"
      start_wm "$dir"
      return
    fi
    sleep 0.05
  done
  echo "Xvfb did not start:" >&2
  cat "$dir/log" >&2
  return 1
}

# Starts the window manager PULSEGEN_E2E_WM names, if any, and waits until it
# manages the screen (it announces itself on the root window).
start_wm() { # LOG_DIR
  E2E_WM=${PULSEGEN_E2E_WM:-none}
  case "$E2E_WM" in
    none) return 0 ;;
    metacity) metacity --replace >"$1/wm.log" 2>&1 & ;;
    *)
      echo "unknown window manager '$E2E_WM'" >&2
      return 1
      ;;
  esac
  WM_PID=$!
  local i
  for ((i = 0; i < 600; i++)); do # 30 s: a bound against hangs only
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; then
      return 0
    fi
    sleep 0.05
  done
  echo "$E2E_WM did not start:" >&2
  cat "$1/wm.log" >&2
  return 1
}

# Prints the id of the visible window named TITLE, waiting up to 60 s (a
# bound against hangs: a sanitizer build on a busy machine takes seconds to
# start); prints nothing if none came. It never fails by itself, so that
# under `set -e -o pipefail` the caller reaches its own message instead of
# ending silently.
find_window() { # TITLE
  { timeout 60 xdotool search --sync --onlyvisible --name "$1" || true; } | head -1
}

# Prints the id of the program's visible main window, waiting up to 60 s.
find_main_window() { find_window "Прямоугольные импульсы"; }
