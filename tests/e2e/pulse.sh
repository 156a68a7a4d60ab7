# Sourced by tests, benchmarks and scripts/test: a private PulseAudio server
# in user mode, no autospawn, never exiting when idle, its runtime folder in
# a temporary folder. Its default sink is a null sink named pulsegen_test,
# unsigned 8-bit mono at 44100 Hz (what OpenAL Soft is set to send, so the
# sink's monitor holds the exact samples), suspended 1 s after it goes idle.
#
#   pulse_start DIR   starts the server in DIR (created if need be); sets
#                     PULSE_SERVER and PULSE_PID
#   pulse_stop        stops it and waits for it
#   pulse_sink_state  prints the sink's state (RUNNING, IDLE, SUSPENDED)
#   pulse_wait_state STATE [SECONDS]  waits until the sink is in STATE
# DIR keeps the server's log (log) for a failure to show.

PULSE_SINK=pulsegen_test

pulse_start() {
  local dir=$1 i
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=$PULSE_SINK format=u8 rate=44100 channels=1
set-default-sink $PULSE_SINK
load-module module-suspend-on-idle timeout=1
EOF
  HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime PULSE_RUNTIME_PATH=$dir/runtime \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --log-level=info --log-target="file:$dir/log" 2>/dev/null &
  PULSE_PID=$!
  export PULSE_SERVER=unix:$dir/native
  for ((i = 0; i < 600; i++)); do # 30 s: a bound against hangs only
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "PulseAudio did not start:" >&2
  cat "$dir/log" >&2
  return 1
}

pulse_stop() {
  [[ -n "${PULSE_PID:-}" ]] || return 0
  kill "$PULSE_PID" 2>/dev/null
  wait "$PULSE_PID" 2>/dev/null
  PULSE_PID=""
}

pulse_sink_state() {
  pactl list short sinks 2>/dev/null | awk -v s="$PULSE_SINK" '$2 == s {print $NF}'
}

pulse_wait_state() { # STATE [SECONDS]
  local want=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    [[ "$(pulse_sink_state)" == "$want" ]] && return 0
    sleep 0.05
  done
  return 1
}
