#!/usr/bin/env bash
# The Windows tests' private Wine prefix, made anew once per run of the
# suite (a CTest fixture), with a wineserver kept alive for the run: a
# program then starts in about 0.5 s instead of 2 s.
# Usage: wine_prefix.sh start DIR   ends a server left on DIR, makes DIR anew
#        wine_prefix.sh stop DIR    ends DIR's server
# Windows are drawn by Wine's null driver, so no display is needed; Mono,
# Gecko and the desktop menu builder are off, so nothing is fetched and
# nothing is written outside DIR.
set -euo pipefail
# Each step's own output goes nowhere: a failed one is named.
trap 'echo "wine_prefix.sh: failed ($?): $BASH_COMMAND" >&2' ERR
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
server=/usr/lib/wine/wineserver

case "$action" in
  start)
    if [[ -d $WINEPREFIX ]]; then
      "$server" -k 2>/dev/null || true
      "$server" -w 2>/dev/null || true
      rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$WINEPREFIX"
    # The server and the system's processes it keeps (services.exe, ...)
    # must not hold the caller's output open, or CTest would wait for them.
    "$server" -p </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
      </dev/null >/dev/null 2>&1
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    "$server" -w 2>/dev/null || true
    ;;
  *)
    echo "usage: wine_prefix.sh start|stop DIR" >&2
    exit 2
    ;;
esac
