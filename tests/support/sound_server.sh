#!/usr/bin/env bash
# A private sound server for tests and benchmarks: PulseAudio, or PipeWire
# (pipewire + wireplumber + pipewire-pulse on a private session bus), each in
# a folder of its own (runtime folder, home, logs), with one null sink that
# is the default sink. Clients reach it through PULSE_SERVER (libpulse,
# pactl, pacat, paplay) or PIPEWIRE_RUNTIME_DIR (pw-play), both exported.
#
# Sourced (bash, set -euo pipefail safe):
#   sound_server_start KIND DIR [SINK]
#       KIND: pulseaudio | pipewire. SINK: "FORMAT CHANNELS RATE" asked of
#       module-null-sink, e.g. "u8 1 44100", "s16le 2 44100", "s16le 2 48000";
#       default "u8 1 44100" on PulseAudio, "float32le 2 48000" on PipeWire
#       (whose null sink runs in float32 at the graph's 48000 Hz whatever it
#       is asked). SOUND_SERVER_NULL_SINK_ARGS adds arguments to PulseAudio's
#       null sink (norewinds=1: its monitor then holds all the sink plays;
#       with rewinds, a stream that starts while the monitor is recorded
#       loses its first samples there, as many as the recorder's latency).
#       SOUND_SERVER_PW_QUANTUM fixes PipeWire's graph cycle at that many
#       samples (its own default: 1024 with a 20 ms recorder; up to 8192):
#       a process of the server that misses a cycle's deadline loses that
#       cycle's samples at the sink (a run of exact zeros), and on a shared
#       machine a stolen CPU can hold one up for tens of milliseconds.
#       Returns 0 once `pactl info` answers and the sink is the default; 1
#       with the logs on standard error when it does not within
#       SOUND_SERVER_WAIT seconds (default 30: ~0.2 s on PulseAudio and ~1 s
#       on PipeWire when quiet). Stops a server this shell already started.
#   sound_server_stop
#       ends every process sound_server_start started, by its PID only (a
#       stopped one is continued first), waits for each (10 s, then
#       SIGKILL). Safe to call twice, with nothing started, and from an EXIT
#       trap.
#   sound_server_address KIND DIR   prints the PULSE_SERVER of a server
#                              that will start in DIR (DIR must exist)
#   sound_server_sink_spec     prints the sink's own "FORMAT CHANNELS RATE"
#                              as the server reports it
#   sound_server_sink_state    prints RUNNING, IDLE or SUSPENDED
#   sound_server_wait_state STATE [SECONDS]   0 once the sink is in STATE
#   sound_server_record FILE   records the sink's monitor, raw, at the sink's
#                              own spec (anything else makes parec convert);
#                              returns once the recorder's stream is there
#   sound_server_record_stop   ends the recorder (safe twice)
# Variables set: SOUND_SERVER_KIND, SOUND_SERVER_DIR, SOUND_SINK (the sink's
# name, pulsegen_test), SOUND_SERVER_PIDS (array), SOUND_RECORDER_PID.
#
# Command line (the processes outlive the command; stop them with "stop"):
#   sound_server.sh start KIND DIR [SINK]   prints the export lines to eval
#   sound_server.sh stop DIR
#   sound_server.sh run KIND DIR SINK -- COMMAND...   COMMAND's status
# The server's timer-driven null sink needs no sound card.

SOUND_SINK=pulsegen_test
SOUND_SERVER_PIDS=()
SOUND_SERVER_KIND=""
SOUND_SERVER_DIR=""
SOUND_RECORDER_PID=""

# True while PID runs (a zombie counts as ended).
_sound_server_alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n "$state" && "$state" != Z ]]
}

# Ends PID, which runs EXE (checked against /proc so that a reused PID is
# never signalled): SIGTERM and SIGCONT (a stopped process holds SIGTERM),
# then SIGKILL after 10 s; reaps it when it is this shell's child.
_sound_server_end() { # PID EXE
  local pid=$1 exe=$2 i
  if [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$exe" ]]; then
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
    for ((i = 0; i < 200; i++)); do
      _sound_server_alive "$pid" || break
      sleep 0.05
    done
    _sound_server_alive "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  # Reaped only once ended: a wait on a running child would have no bound.
  _sound_server_alive "$pid" || wait "$pid" 2>/dev/null || true
}

sound_server_stop() {
  local i entry
  sound_server_record_stop
  # Last started first: pipewire-pulse and wireplumber before pipewire,
  # the session bus last.
  for ((i = ${#SOUND_SERVER_PIDS[@]} - 1; i >= 0; i--)); do
    entry=${SOUND_SERVER_PIDS[i]}
    _sound_server_end "${entry%%:*}" "${entry#*:}"
  done
  SOUND_SERVER_PIDS=()
  [[ -z "$SOUND_SERVER_DIR" ]] || rm -f "$SOUND_SERVER_DIR/pids"
}

# Starts EXE ARGS... in the background with the server's environment, logs to
# DIR/NAME.log, and keeps its PID (with its executable, for the check above).
_sound_server_spawn() { # NAME EXE ARGS...
  local name=$1 dir=$SOUND_SERVER_DIR
  shift
  env -u PULSE_SERVER -u PIPEWIRE_REMOTE HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
    XDG_STATE_HOME="$dir/home/.local/state" \
    PIPEWIRE_RUNTIME_DIR="$dir/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" \
    "$@" >>"$dir/$name.log" 2>&1 &
  local pid=$! exe
  # What /proc/PID/exe shows: pipewire-pulse is a link to pipewire.
  exe=$(readlink -f "$(command -v "$1")")
  SOUND_SERVER_PIDS+=("$pid:$exe")
  printf '%s:%s\n' "$pid" "$exe" >>"$dir/pids"
}

# Waits until COMMAND succeeds, for at most SOUND_SERVER_WAIT seconds, while
# every process started so far still runs.
_sound_server_until() { # WHAT COMMAND...
  local what=$1 i limit entry
  shift
  limit=$((${SOUND_SERVER_WAIT:-30} * 20))
  for ((i = 0; i < limit; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    for entry in "${SOUND_SERVER_PIDS[@]}"; do
      _sound_server_alive "${entry%%:*}" || {
        echo "sound_server: ${entry#*:} ended while waiting for $what" >&2
        return 1
      }
    done
    sleep 0.05
  done
  echo "sound_server: no $what after ${SOUND_SERVER_WAIT:-30} s" >&2
  return 1
}

_sound_server_fail() {
  local log
  for log in "$SOUND_SERVER_DIR"/*.log; do
    [[ -f "$log" ]] || continue
    echo "--- $log (last 20 lines)" >&2
    tail -n 20 "$log" >&2
  done
  sound_server_stop
  return 1
}

_sound_server_is_default() {
  [[ "$(pactl get-default-sink 2>/dev/null)" == "$SOUND_SINK" ]]
}

_sound_server_has_sink() {
  pactl list short sinks 2>/dev/null | awk -v s="$SOUND_SINK" '$2 == s {found = 1} END {exit !found}'
}

_sound_server_start_pulseaudio() { # FORMAT CHANNELS RATE
  local dir=$SOUND_SERVER_DIR
  cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=$SOUND_SINK format=$1 channels=$2 rate=$3 ${SOUND_SERVER_NULL_SINK_ARGS:-}
set-default-sink $SOUND_SINK
load-module module-suspend-on-idle timeout=1
EOF
  export PULSE_SERVER
  PULSE_SERVER=$(sound_server_address pulseaudio "$dir")
  _sound_server_spawn pulseaudio pulseaudio -n -F "$dir/server.pa" --daemonize=no \
    --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-level=info
  _sound_server_until "answer from pactl info" pactl info || return 1
  # The server reads its whole script before it answers: a sink missing now
  # was refused (the log says why).
  _sound_server_has_sink || {
    echo "sound_server: PulseAudio refused the sink: $*" >&2
    return 1
  }
}

_sound_server_start_pipewire() { # FORMAT CHANNELS RATE
  local dir=$SOUND_SERVER_DIR
  export PULSE_SERVER PIPEWIRE_RUNTIME_DIR=$dir/runtime
  PULSE_SERVER=$(sound_server_address pipewire "$dir")
  local conf=$dir/home/.config/pipewire/pipewire.conf.d q=${SOUND_SERVER_PW_QUANTUM:-}
  rm -f "$conf/quantum.conf"
  if [[ -n "$q" ]]; then
    mkdir -p "$conf"
    printf 'context.properties = {\n  default.clock.quantum = %s\n  default.clock.min-quantum = %s\n  default.clock.max-quantum = %s\n}\n' \
      "$q" "$q" "$q" >"$conf/quantum.conf"
  fi
  _sound_server_spawn dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus"
  _sound_server_until "session bus" test -S "$dir/bus" || return 1
  _sound_server_spawn pipewire pipewire
  _sound_server_until "PipeWire socket" test -S "$dir/runtime/pipewire-0" || return 1
  _sound_server_spawn wireplumber wireplumber
  _sound_server_spawn pipewire-pulse pipewire-pulse
  _sound_server_until "answer from pactl info" pactl info || return 1
  # The suspend timeout as on the PulseAudio server (1 s; wireplumber's
  # default is 5 s).
  pactl load-module module-null-sink sink_name="$SOUND_SINK" format="$1" channels="$2" \
    rate="$3" sink_properties=session.suspend-timeout-seconds=1 >/dev/null || return 1
  _sound_server_until "sink $SOUND_SINK" _sound_server_has_sink || return 1
  pactl set-default-sink "$SOUND_SINK"
}

sound_server_start() { # KIND DIR [SINK]
  local kind=$1 spec
  sound_server_stop
  mkdir -p "$2"
  SOUND_SERVER_DIR=$(cd "$2" && pwd)
  SOUND_SERVER_KIND=$kind
  mkdir -p "$SOUND_SERVER_DIR/home" "$SOUND_SERVER_DIR/runtime"
  chmod 700 "$SOUND_SERVER_DIR/runtime"
  rm -f "$SOUND_SERVER_DIR"/*.log "$SOUND_SERVER_DIR/pids"
  case $kind in
    pulseaudio) spec=${3:-u8 1 44100} ;;
    pipewire) spec=${3:-float32le 2 48000} ;;
    *)
      echo "sound_server: unknown server '$kind' (pulseaudio or pipewire)" >&2
      return 2
      ;;
  esac
  # shellcheck disable=SC2086 # the sample format is three words
  "_sound_server_start_$kind" $spec || {
    _sound_server_fail
    return 1
  }
  _sound_server_until "default sink $SOUND_SINK" _sound_server_is_default || {
    _sound_server_fail
    return 1
  }
}

sound_server_address() { # KIND DIR: the PULSE_SERVER a server started there will have
  case $1 in
    pulseaudio) echo "unix:$(cd "$2" && pwd)/native" ;;
    *) echo "unix:$(cd "$2" && pwd)/runtime/pulse/native" ;;
  esac
}

sound_server_sink_spec() {
  pactl list sinks 2>/dev/null | awk -v s="$SOUND_SINK" '
    $1 == "Name:" {mine = ($2 == s)}
    mine && /Sample Spec[a-z]*:/ {sub(/ch$/, "", $4); sub(/Hz$/, "", $5); print $3, $4, $5; exit}'
}

sound_server_sink_state() {
  pactl list short sinks 2>/dev/null | awk -v s="$SOUND_SINK" '$2 == s {print $NF}'
}

sound_server_wait_state() { # STATE [SECONDS]
  local want=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    [[ "$(sound_server_sink_state)" == "$want" ]] && return 0
    sleep 0.05
  done
  return 1
}

sound_server_record() { # FILE
  local format channels rate
  sound_server_record_stop
  read -r format channels rate < <(sound_server_sink_spec)
  [[ -n "${rate:-}" ]] || {
    echo "sound_server: no sink $SOUND_SINK to record" >&2
    return 1
  }
  # A short latency: the samples come as they are played, and none are left
  # in parec's buffer when it is stopped.
  parec --latency-msec=20 -d "$SOUND_SINK.monitor" --format="$format" --channels="$channels" \
    --rate="$rate" --raw >"$1" &
  SOUND_RECORDER_PID=$!
  # Connected before it returns: what plays next is recorded from its start.
  _sound_server_until "recorder's stream" _sound_server_has_recorder
}

_sound_server_has_recorder() {
  [[ -n "$(pactl list short source-outputs 2>/dev/null)" ]]
}

sound_server_record_stop() {
  [[ -n "$SOUND_RECORDER_PID" ]] || return 0
  kill -INT "$SOUND_RECORDER_PID" 2>/dev/null || true
  wait "$SOUND_RECORDER_PID" 2>/dev/null || true
  SOUND_RECORDER_PID=""
}

_sound_server_cli() {
  case "${1:-}" in
    start)
      [[ $# -ge 3 ]] || return 2
      sound_server_start "$2" "$3" "${4:-}" >&2 || return 1
      echo "export PULSE_SERVER=$PULSE_SERVER"
      [[ "$2" != pipewire ]] || echo "export PIPEWIRE_RUNTIME_DIR=$PIPEWIRE_RUNTIME_DIR"
      ;;
    stop)
      [[ $# -eq 2 && -f "$2/pids" ]] || return 0
      SOUND_SERVER_DIR=$(cd "$2" && pwd)
      mapfile -t SOUND_SERVER_PIDS <"$SOUND_SERVER_DIR/pids"
      sound_server_stop
      ;;
    run)
      [[ $# -ge 6 && "$5" == -- ]] || return 2
      local status=0
      trap sound_server_stop EXIT
      sound_server_start "$2" "$3" "$4" || return 1
      shift 5
      "$@" || status=$?
      sound_server_stop
      return "$status"
      ;;
    *) return 2 ;;
  esac
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  status=0
  _sound_server_cli "$@" || status=$?
  if ((status == 2)); then
    sed -n '/^# Command line/,/^# The server/p' "$0" | sed 's/^# \{0,1\}//' >&2
  fi
  exit "$status"
fi
