#!/usr/bin/env bash
# With no display reachable the program says so in one line and exits
# with status 1, without aborting (no core dump, no signal): no DISPLAY nor
# WAYLAND_DISPLAY, an X display that is not there, a Wayland display that is
# not there.
# Usage: no_display.sh PULSEGEN
set -uo pipefail
program=$1
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
for displays in "DISPLAY=" "DISPLAY=:12345" "WAYLAND_DISPLAY=nosuch-$$"; do
  err=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
    ALSOFT_DRIVERS=null $displays "$program" 2>&1 >/dev/null)
  rc=$?
  if [[ $rc -ne 1 ]]; then
    echo "FAIL: $displays gave exit code $rc, expected 1" >&2
    exit 1
  fi
  lines=$(printf '%s\n' "$err" | grep -c .)
  if [[ $lines -ne 1 ]]; then
    echo "FAIL: $displays printed $lines lines: $err" >&2
    exit 1
  fi
  echo "$displays: exit $rc: $err"
done
