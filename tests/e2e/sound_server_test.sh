#!/usr/bin/env bash
# tests/support/sound_server.sh on real servers: each starts with its sink
# as the default, is stopped whole even when frozen (SIGSTOP), twice, from an
# EXIT trap and through the command line; a server that cannot start fails
# with its log and leaves nothing running; a PID that now belongs to another
# program is never signalled.
# Usage: sound_server_test.sh OUTPUT_DIR
set -euo pipefail
out=$1/sound_server
here=$(cd "$(dirname "$0")" && pwd)
lib=$here/../support/sound_server.sh
source "$lib"
rm -rf "$out"
mkdir -p "$out"
others=()
trap 'sound_server_stop; for p in "${others[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

pids_of() { cut -d: -f1 "$1"; }
expect_gone() { # PIDS_FILE_COPY WHAT
  local p state
  for p in $(pids_of "$1"); do
    state=$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || true)
    [[ -z "$state" || "$state" == Z ]] || fail "$2: process $p ($(cat "/proc/$p/comm")) still runs"
  done
}

# Each server: the default sink, its spec, a frozen server stopped, twice.
for kind in pulseaudio pipewire; do
  if [[ $kind == pulseaudio ]]; then sink="s16le 2 44100" want="s16le 2 44100"; else
    sink="" want="float32le 2 48000"
  fi
  sound_server_start "$kind" "$out/$kind" "$sink" || fail "$kind did not start"
  [[ "$(pactl get-default-sink)" == pulsegen_test ]] || fail "$kind: default sink $(pactl get-default-sink)"
  [[ "$(sound_server_sink_spec)" == "$want" ]] || fail "$kind: sink spec $(sound_server_sink_spec), wanted $want"
  cp "$out/$kind/pids" "$out/$kind.pids"
  expected=$([[ $kind == pulseaudio ]] && echo 1 || echo 4)
  (($(wc -l <"$out/$kind.pids") == expected)) || fail "$kind: $(wc -l <"$out/$kind.pids") processes, wanted $expected"
  # Frozen: the main server process (pipewire comes after the session bus).
  kill -STOP "$(pids_of "$out/$kind.pids" | sed -n "$([[ $kind == pulseaudio ]] && echo 1 || echo 2)"p)"
  started=$(date +%s%N)
  sound_server_stop
  ms=$((($(date +%s%N) - started) / 1000000))
  expect_gone "$out/$kind.pids" "$kind stopped while frozen"
  sound_server_stop # nothing left to stop
  echo "$kind: default sink $want, stopped frozen in $ms ms"
done

# From an EXIT trap, keeping the script's own status.
status=0
bash -c 'source "$1"; trap sound_server_stop EXIT; sound_server_start pipewire "$2" || exit 1
         cp "$2/pids" "$2.pids"; exit 3' _ "$lib" "$out/trapped" || status=$?
((status == 3)) || fail "the trapped script ended with $status, wanted 3"
expect_gone "$out/trapped.pids" "stopped from an EXIT trap"

# The command line: start prints what to eval, stop ends it; run gives the
# command's status and leaves nothing.
eval "$(env -u PULSE_SERVER "$lib" start pulseaudio "$out/cli" "u8 1 44100")"
[[ "$PULSE_SERVER" == "$(sound_server_address pulseaudio "$out/cli")" ]] || fail "start printed $PULSE_SERVER"
pactl info >/dev/null || fail "no answer from the server started by the command line"
cp "$out/cli/pids" "$out/cli.pids"
"$lib" stop "$out/cli"
expect_gone "$out/cli.pids" "stopped by the command line"
status=0
"$lib" run pipewire "$out/run" "" -- sh -c 'pactl info >/dev/null && cp "$1/pids" "$1.pids" && exit 7' _ \
  "$out/run" || status=$?
((status == 7)) || fail "run gave status $status, wanted 7"
expect_gone "$out/run.pids" "after run"
status=0
"$lib" bogus 2>/dev/null || status=$?
((status == 2)) || fail "bad usage gave status $status, wanted 2"

# A sink the server refuses: start fails with the server's log, nothing runs.
status=0
sound_server_start pulseaudio "$out/refused" "nosuchformat 1 44100" 2>"$out/refused.err" || status=$?
((status == 1)) || fail "a refused sink gave status $status, wanted 1"
grep -q pulseaudio.log "$out/refused.err" || fail "no server log shown: $(cat "$out/refused.err")"
((${#SOUND_SERVER_PIDS[@]} == 0)) || fail "processes kept after a failed start"

# A PID that belongs to another program now is left alone.
sleep 60 &
others+=($!)
mkdir -p "$out/reused"
echo "${others[0]}:$(readlink -f "$(command -v pulseaudio)")" >"$out/reused/pids"
"$lib" stop "$out/reused"
kill -0 "${others[0]}" || fail "stop ended a process that is not the server"
echo "PASS"
