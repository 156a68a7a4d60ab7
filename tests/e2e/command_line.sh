#!/usr/bin/env bash
# The window program's command line, with no display at all: --help and
# --version answer on standard output with exit 0; an unknown word gives one
# line on standard error and exit 2; Qt's own -platform option is obeyed
# (offscreen: the program starts, and a SIGTERM ends it with 0).
# Usage: command_line.sh PULSEGEN
set -uo pipefail
program=$1
runtime=$(mktemp -d)
chmod 700 "$runtime"
pid=""
trap 'if [[ -n "$pid" ]]; then kill -9 "$pid" 2>/dev/null; fi; rm -rf "$runtime"' EXIT
fail() {
  echo "FAIL (command line): $*" >&2
  exit 1
}
run() { # ARGS... ; sets rc, out, err
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
    "$program" "$@" >"$runtime/out" 2>"$runtime/err"
  rc=$?
  out=$(cat "$runtime/out")
  err=$(cat "$runtime/err")
}

# args | exit code | standard output's first line | standard error
while IFS='|' read -r args want_rc want_out want_err; do
  eval "set -- $args"
  run "$@"
  echo "pulsegen $args: exit $rc, out '${out%%$'\n'*}', err '$err'"
  [[ $rc -eq $want_rc ]] || fail "pulsegen $args: exit $rc, wanted $want_rc"
  [[ "${out%%$'\n'*}" == "$want_out" ]] || fail "pulsegen $args: standard output '$out'"
  [[ "$err" == "$want_err" ]] || fail "pulsegen $args: standard error '$err'"
done <<'CASES'
--help|0|Usage: pulsegen [QT-OPTION...]|
-h|0|Usage: pulsegen [QT-OPTION...]|
--version|0|pulsegen 0.1|
--bogus --help|0|Usage: pulsegen [QT-OPTION...]|
-style Fusion --version|0|pulsegen 0.1|
--bogus|2||pulsegen: unknown option '--bogus' (try 'pulsegen --help')
file.wav|2||pulsegen: unexpected argument 'file.wav' (try 'pulsegen --help')
-platform|2||pulsegen: option '-platform' needs a value (try 'pulsegen --help')
-platform=offscreen|2||pulsegen: unknown option '-platform=offscreen' (try 'pulsegen --help')
CASES

# No display and no option: the program's one-line refusal, status 1.
run
[[ $rc -eq 1 && "$err" == "pulsegen: no display: neither DISPLAY nor WAYLAND_DISPLAY is set" ]] ||
  fail "no display: exit $rc, '$err'"

# Qt's own options reach Qt: -platform offscreen runs without a display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
  "$program" -platform offscreen -style Fusion --reverse \
  >"$runtime/out" 2>"$runtime/err" &
pid=$!
# The program catches SIGTERM once its toolkit has started (SigCgt bit 14 in
# /proc): only then is the signal a close request.
caught=0
for ((i = 0; i < 600; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  # The shell's child that is about to become the program is not it yet.
  [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == pulsegen ]] || { sleep 0.05; continue; }
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  if [[ -n "$mask" ]] && ((0x$mask & 0x4000)); then
    caught=1
    break
  fi
  sleep 0.05
done
((caught)) || fail "-platform offscreen: the program never started: $(cat "$runtime/err")"
kill -s TERM "$pid"
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
pid=""
[[ $rc -eq 0 ]] || fail "-platform offscreen: exit $rc after SIGTERM: $(cat "$runtime/err")"
echo "pulsegen -platform offscreen -style Fusion --reverse: ran, exit 0 after SIGTERM"
echo "PASS (command line)"
