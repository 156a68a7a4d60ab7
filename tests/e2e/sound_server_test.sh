#!/usr/bin/env bash
# tests/support/sound_server.sh on real servers: each starts with its sink
# as the default, is stopped whole even when frozen (SIGSTOP), twice, from an
# EXIT trap and through the command line; a server that cannot start fails
# with its log and leaves nothing running; a PID that now belongs to another
# program is never signalled. A start into a folder whose server still runs,
# or at an address another server answers, fails and claims nothing; stop
# then leaves none. An --owned server ends with its owner, also when a CTest
# run stopped at its first failure skips the fixture's cleanup.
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
# The processes whose home is DIR's: every server a start there made,
# whatever its record says.
from_dir() { # DIR
  local e
  for e in /proc/[0-9]*/environ; do
    grep -qzx "HOME=$1/home" "$e" 2>/dev/null && echo "${e//[!0-9]/}"
  done
  return 0
}
# Waits up to 20 s (a bound against a hang only) until none runs.
expect_none_from() { # DIR WHAT
  local deadline=$((SECONDS + 20)) left
  while :; do
    left=$(from_dir "$1" | while read -r p; do
      state=$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null) && [[ $state != Z ]] && echo "$p"
    done)
    [[ -n "$left" ]] || return 0
    ((SECONDS < deadline)) || break
    sleep 0.1
  done
  fail "$2: still running from $1: $(for p in $left; do cat "/proc/$p/comm"; done | xargs)"
}

# A second start into a folder whose server runs fails and says why; the
# first server goes on answering with its own sink, and stop ends it.
again=$out/again
eval "$(env -u PULSE_SERVER "$lib" start pulseaudio "$again" "u8 1 44100")"
first=$(from_dir "$again")
status=0
"$lib" start pulseaudio "$again" "s16le 2 44100" >/dev/null 2>"$out/again.err" || status=$?
((status == 1)) || fail "a second start into a running server's folder gave $status, wanted 1"
grep -q "a server started in $again still runs" "$out/again.err" ||
  fail "the second start did not say why: $(cat "$out/again.err")"
[[ "$(from_dir "$again")" == "$first" ]] || fail "the second start changed the processes of $again"
[[ "$(sound_server_sink_spec)" == "u8 1 44100" ]] || fail "after the second start the sink is $(sound_server_sink_spec)"
"$lib" stop "$again"
expect_none_from "$again" "stop after a refused second start"
# The same when the first start's record is lost: stop finds it by its home.
eval "$(env -u PULSE_SERVER "$lib" start pipewire "$again")"
rm "$again/pids"
status=0
"$lib" start pipewire "$again" >/dev/null 2>"$out/again.err" || status=$?
((status == 1)) || fail "a second start without the first one's record gave $status, wanted 1"
"$lib" stop "$again"
expect_none_from "$again" "stop without the record"

# Another server (not started by this script) answering at the address, with
# the very sink asked for: the start fails, claims nothing and leaves that
# server alone.
foreign=$out/foreign
mkdir -p "$foreign/other"
env -u PULSE_SERVER HOME="$foreign/other" XDG_RUNTIME_DIR="$foreign/other" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$foreign/native" \
  -L "module-null-sink sink_name=pulsegen_test format=u8 channels=1 rate=44100" \
  >"$foreign/other/log" 2>&1 &
others+=($!)
export PULSE_SERVER=unix:$foreign/native
for ((i = 0; i < 200; i++)); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "the foreign server did not start: $(cat "$foreign/other/log")"
status=0
sound_server_start pulseaudio "$foreign" "u8 1 44100" 2>"$out/foreign.err" || status=$?
((status == 1)) || fail "a start at another server's address gave $status, wanted 1"
((${#SOUND_SERVER_PIDS[@]} == 0)) || fail "processes kept after a start at another server's address"
expect_none_from "$foreign" "after a start at another server's address"
kill -0 "${others[-1]}" || fail "the start ended the other server"

# --owned: the servers end themselves once the process that ran the start
# has ended, and not before. The owner ends when a line comes on its FIFO.
owned=$out/owned
mkfifo "$out/owner.fifo"
start_owned() { # KIND
  bash -c '"$1" start --owned "$2" "$3" >/dev/null 2>"$3.err" || exit 1
           touch "$3.started"; read -r _ <"$4"' _ "$lib" "$1" "$owned" "$out/owner.fifo" &
  owner=$!
  others+=("$owner") # ended by the EXIT trap should the test fail first
  while [[ ! -e "$owned.started" ]]; do
    kill -0 "$owner" 2>/dev/null || fail "the --owned start of $1 failed: $(cat "$owned.err")"
    sleep 0.1
  done
  rm "$owned.started"
}
end_owner() {
  echo >"$out/owner.fifo"
  wait "$owner" || fail "the owner ended with $?"
}
start_owned pulseaudio
sleep 2.5 # more than twice the watcher's period of 1 s
[[ -n "$(from_dir "$owned")" ]] || fail "an --owned server ended while its owner ran"
end_owner
expect_none_from "$owned" "an --owned server after its owner ended"
# A start after the owner ended, before its watcher acted (stopped here),
# ends those servers and the watcher itself.
start_owned pipewire
left=$(from_dir "$owned")
read -r _ _ watcher _ <"$owned/owner"
kill -STOP "$watcher"
end_owner
sound_server_start pulseaudio "$owned" "u8 1 44100" 2>"$out/owned.err" ||
  fail "a start after an ended owner failed: $(cat "$out/owned.err")"
grep -q "ending the servers left in $owned by an ended owner" "$out/owned.err" ||
  fail "the start did not end the servers of the ended owner: $(cat "$out/owned.err")"
for p in $left $watcher; do
  # One read of its state: a process that ends between a look at /proc and
  # the read has ended (under a CPU hog, one did, and was taken for running).
  state=$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null) || continue
  [[ $state == Z ]] ||
    fail "a process of the ended owner's server runs on: $(cat "/proc/$p/comm" 2>/dev/null)"
done
sound_server_stop

# A CTest run stopped at its first failure (--stop-on-failure) skips its
# fixture's cleanup: the fixture's --owned server ends all the same.
project=$out/ctest
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(owned_fixture NONE)
enable_testing()
add_test(NAME start COMMAND "$lib" start --owned pulseaudio "$project/server")
add_test(NAME stop COMMAND "$lib" stop "$project/server")
add_test(NAME fails COMMAND sh -c "pactl info >/dev/null && exit 1")
add_test(NAME later COMMAND true)
set_tests_properties(start PROPERTIES FIXTURES_SETUP server)
set_tests_properties(stop PROPERTIES FIXTURES_CLEANUP server)
set_tests_properties(fails later PROPERTIES FIXTURES_REQUIRED server
                     ENVIRONMENT "PULSE_SERVER=unix:$project/server/native")
set_tests_properties(later PROPERTIES DEPENDS fails)
EOF
cmake -S "$project" -B "$project/build" >/dev/null || fail "the CTest project did not configure"
status=0
ctest --test-dir "$project/build" --stop-on-failure -j1 >"$project/ctest.log" 2>&1 || status=$?
((status != 0)) || fail "the CTest run with a failing case passed: $(cat "$project/ctest.log")"
grep -q "fails .*Failed" "$project/ctest.log" || fail "the failing case did not run: $(cat "$project/ctest.log")"
expect_none_from "$project/server" "after a CTest run stopped at its first failure"
echo "PASS"
