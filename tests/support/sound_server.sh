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
#       Returns 0 once `pactl info` answers from the process started here
#       (the one that listens on PULSE_SERVER's socket), its sink has the
#       spec asked (PipeWire's format is always float32le) and is the
#       default; 1 with the logs on standard error when it does not within
#       SOUND_SERVER_WAIT seconds (default 30: ~0.2 s on PulseAudio and ~1 s
#       on PipeWire when quiet). Stops a server this shell already started.
#       Fails at once, leaving it alone, when a server started in DIR before
#       still runs (stop it first), unless that server was started --owned
#       and its owner has ended: that one is stopped first.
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
#   sound_server.sh start [--owned] KIND DIR [SINK]
#       prints the export lines to eval. --owned: the processes also end
#       themselves (as stop ends them) within about a second once the
#       process that ran this command has ended, so that a CTest fixture's
#       server outlives no test run, even one stopped before its cleanup.
#   sound_server.sh stop DIR   ends every server process started in DIR:
#       those its start recorded and any other whose home is DIR's
#       (left by a start whose record was lost)
#   sound_server.sh run KIND DIR SINK -- COMMAND...   COMMAND's status
# The server's timer-driven null sink needs no sound card.

SOUND_SINK=pulsegen_test
SOUND_SERVER_PIDS=()
SOUND_SERVER_KIND=""
SOUND_SERVER_DIR=""
SOUND_RECORDER_PID=""

# Reads PID's state letter and start time (clock ticks after boot) from
# /proc into _SOUND_SERVER_STATE and _SOUND_SERVER_STARTED, without a new
# process; fails when there is no such process.
_sound_server_stat() { # PID
  local line fields
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  # The fields after the command name, which may hold spaces and ")".
  read -ra fields <<<"${line##*) }"
  _SOUND_SERVER_STATE=${fields[0]}
  _SOUND_SERVER_STARTED=${fields[19]}
}

# True while PID runs (a zombie counts as ended).
_sound_server_alive() {
  _sound_server_stat "$1" && [[ "$_SOUND_SERVER_STATE" != Z ]]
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
  # At info level, the log says how the session manager placed and moved
  # each stream (what a failed move is judged by).
  WIREPLUMBER_DEBUG=${WIREPLUMBER_DEBUG:-I} _sound_server_spawn wireplumber wireplumber
  # SOUND_SERVER_PULSE_DEBUG=4 logs every request the pulse server takes
  # (some 20 MB a minute: for a fault being chased, not for the suite).
  PIPEWIRE_DEBUG=${SOUND_SERVER_PULSE_DEBUG:-} _sound_server_spawn pipewire-pulse pipewire-pulse
  _sound_server_until "answer from pactl info" pactl info || return 1
  # The suspend timeout as on the PulseAudio server (1 s; wireplumber's
  # default is 5 s).
  pactl load-module module-null-sink sink_name="$SOUND_SINK" format="$1" channels="$2" \
    rate="$3" sink_properties=session.suspend-timeout-seconds=1 >/dev/null || return 1
  _sound_server_until "sink $SOUND_SINK" _sound_server_has_sink || return 1
  pactl set-default-sink "$SOUND_SINK"
}

sound_server_start() { # KIND DIR [SINK]
  local kind=$1 spec dir format channels rate
  sound_server_stop
  SOUND_SERVER_DIR=""
  mkdir -p "$2"
  dir=$(cd "$2" && pwd)
  _sound_server_clear_leftovers "$dir" || return 1
  # An owner of an earlier start here has nothing left to watch.
  _sound_server_end_watcher "$dir"
  SOUND_SERVER_DIR=$dir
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
  read -r format channels rate <<<"$spec"
  # PipeWire's null sink takes the channels and rate asked, in float32le.
  [[ $kind == pulseaudio ]] || format=float32le
  # shellcheck disable=SC2086 # the sample format is three words
  if ! "_sound_server_start_$kind" $spec || ! _sound_server_answers_from_here ||
    ! _sound_server_sink_is "$format $channels $rate"; then
    _sound_server_fail
    return 1
  fi
  _sound_server_until "default sink $SOUND_SINK" _sound_server_is_default || {
    _sound_server_fail
    return 1
  }
}

# True when the sink's own spec is SPEC ("FORMAT CHANNELS RATE").
_sound_server_sink_is() { # SPEC
  local got
  got=$(sound_server_sink_spec)
  [[ "$got" == "$1" ]] || {
    echo "sound_server: the sink $SOUND_SINK is '$got', not '$1' as asked" >&2
    return 1
  }
}

# True when every socket listening at PULSE_SERVER's path is held by a
# process this shell started: the server that answered is the one started
# here, not an older one that still holds the address.
_sound_server_answers_from_here() {
  local path=${PULSE_SERVER#unix:} inode entry holder found
  local -a inodes
  # /proc/net/unix: Num RefCount Protocol Flags Type St Inode Path; a
  # listening socket carries the accepting flag, 00010000.
  mapfile -t inodes < <(awk -v p="$path" '$4 == "00010000" {
    path = $8; for (i = 9; i <= NF; i++) path = path " " $i; if (path == p) print $7 }' /proc/net/unix)
  if ((${#inodes[@]} == 0)); then
    echo "sound_server: nothing listens at $path" >&2
    return 1
  fi
  for inode in "${inodes[@]}"; do
    found=""
    for entry in "${SOUND_SERVER_PIDS[@]}"; do
      _sound_server_holds "${entry%%:*}" "$inode" && found=1 && break
    done
    [[ -z "$found" ]] || continue
    holder=$(find /proc/[0-9]*/fd -lname "socket:\[$inode\]" -print -quit 2>/dev/null | cut -d/ -f3)
    echo "sound_server: the server answering at $path is not the one started here" \
      "(it is pid ${holder:-?}, $(cat "/proc/${holder:-0}/comm" 2>/dev/null || echo gone))" >&2
    return 1
  done
}

_sound_server_holds() { # PID INODE: true when PID has the socket INODE open
  [[ -n "$(find "/proc/$1/fd" -lname "socket:\[$2\]" -print -quit 2>/dev/null)" ]]
}

# Prints "PID:EXE" for each server process started in DIR that still runs:
# those in DIR/pids, and any other of the server programs whose home is
# DIR's (a start whose record was lost).
_sound_server_leftovers() { # DIR
  local dir=$1 entry pid comm exe
  local -A seen=()
  local -a environment
  if [[ -f "$dir/pids" ]]; then
    while IFS= read -r entry; do
      pid=${entry%%:*}
      [[ -n "$pid" ]] || continue
      _sound_server_alive "$pid" || continue
      [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "${entry#*:}" ]] || continue
      seen[$pid]=1
      echo "$entry"
    done <"$dir/pids"
  fi
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    [[ -z "${seen[$pid]:-}" ]] || continue
    { read -r comm <"/proc/$pid/comm"; } 2>/dev/null || continue
    case $comm in
      pulseaudio | pipewire | pipewire-pulse | wireplumber | dbus-daemon) ;;
      *) continue ;;
    esac
    { mapfile -t -d '' environment <"/proc/$pid/environ"; } 2>/dev/null || continue
    [[ " ${environment[*]} " == *" HOME=$dir/home "* ]] || continue
    _sound_server_alive "$pid" || continue
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    echo "$pid:$exe"
  done
}

# Ends every server process started in DIR (see _sound_server_leftovers),
# and the watcher of an --owned start first, so that it cannot act on DIR
# afterwards. Safe with nothing running.
_sound_server_stop_dir() { # DIR
  local dir=$1 saved_dir=$SOUND_SERVER_DIR
  local -a saved_pids=("${SOUND_SERVER_PIDS[@]}")
  _sound_server_end_watcher "$dir"
  SOUND_SERVER_DIR=$dir
  mapfile -t SOUND_SERVER_PIDS < <(_sound_server_leftovers "$dir")
  sound_server_stop
  SOUND_SERVER_DIR=$saved_dir
  SOUND_SERVER_PIDS=("${saved_pids[@]}")
}

# Before a start in DIR: fails, leaving them alone, while servers started
# there before still run, unless their owner (start --owned) has ended, in
# which case they are ended here as their watcher would.
_sound_server_clear_leftovers() { # DIR
  local dir=$1
  local -a left
  mapfile -t left < <(_sound_server_leftovers "$dir")
  ((${#left[@]} > 0)) || return 0
  if _sound_server_owner_gone "$dir"; then
    echo "sound_server: ending the servers left in $dir by an ended owner" >&2
    _sound_server_stop_dir "$dir"
    return 0
  fi
  if _sound_server_owned_by "$dir" "${_SOUND_SERVER_NEW_OWNER:-}"; then
    # The same test run starts its fixture again (ctest --repeat runs the
    # setup once per round, without the cleanup between): it gets a new one.
    echo "sound_server: ending the servers this owner started in $dir before" >&2
    _sound_server_stop_dir "$dir"
    return 0
  fi
  echo "sound_server: a server started in $dir still runs (${left[*]});" \
    "stop it first: tests/support/sound_server.sh stop $dir" >&2
  return 1
}

# --- The owner of an --owned start (DIR/owner: "OWNER_PID OWNER_STARTED
# WATCHER_PID WATCHER_STARTED", start times as _sound_server_stat reads them).

_sound_server_runs() { # PID STARTED: true while that very process runs
  _sound_server_alive "$1" && [[ "$_SOUND_SERVER_STARTED" == "$2" ]]
}

_sound_server_owned_by() { # DIR OWNER_PID: true if that running process owns DIR's servers
  local owner started rest
  [[ -n "$2" ]] || return 1
  { read -r owner started rest <"$1/owner"; } 2>/dev/null || return 1
  [[ "$owner" == "$2" ]] && _sound_server_runs "$owner" "$started"
}

_sound_server_owner_gone() { # DIR
  local owner started rest
  { read -r owner started rest <"$1/owner"; } 2>/dev/null || return 1
  ! _sound_server_runs "$owner" "$started"
}

_sound_server_end_watcher() { # DIR
  local owner started watcher watcher_started
  { read -r owner started watcher watcher_started <"$1/owner"; } 2>/dev/null || return 0
  rm -f "$1/owner"
  if [[ "$watcher" != "$BASHPID" ]] && _sound_server_runs "$watcher" "$watcher_started"; then
    # A stopped process holds SIGTERM until continued.
    kill -TERM "$watcher" 2>/dev/null || true
    kill -CONT "$watcher" 2>/dev/null || true
  fi
}

# The watcher of an --owned start: a background shell that ends the servers
# of this start once OWNER has ended, and itself once they are gone.
# Interrupts meant for the owner's terminal do not end it.
_sound_server_watch() { # OWNER_PID OWNER_STARTED
  trap '' INT HUP
  while _sound_server_runs "$1" "$2"; do
    _sound_server_any_runs || exit 0
    sleep 1
  done
  echo "sound_server: pid $1, which owned this server, has ended: stopping it"
  _sound_server_stop_dir "$SOUND_SERVER_DIR"
}

_sound_server_any_runs() {
  local entry
  for entry in "${SOUND_SERVER_PIDS[@]}"; do
    _sound_server_alive "${entry%%:*}" && return 0
  done
  return 1
}

# Makes the servers just started end with OWNER (see start --owned).
_sound_server_own() { # OWNER_PID
  local owner=$1 owner_started watcher
  _sound_server_stat "$owner" || return 1
  owner_started=$_SOUND_SERVER_STARTED
  (_sound_server_watch "$owner" "$owner_started") </dev/null >>"$SOUND_SERVER_DIR/watch.log" 2>&1 &
  watcher=$!
  _sound_server_stat "$watcher" || return 1
  echo "$owner $owner_started $watcher $_SOUND_SERVER_STARTED" >"$SOUND_SERVER_DIR/owner"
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
      local owned=""
      [[ "${2:-}" != --owned ]] || {
        owned=1
        shift
      }
      [[ $# -ge 3 ]] || return 2
      [[ -z "$owned" ]] || _SOUND_SERVER_NEW_OWNER=$PPID
      sound_server_start "$2" "$3" "${4:-}" >&2 || return 1
      if [[ -n "$owned" ]] && ! _sound_server_own "$PPID"; then
        echo "sound_server: no owner to watch (pid $PPID)" >&2
        sound_server_stop
        return 1
      fi
      echo "export PULSE_SERVER=$PULSE_SERVER"
      [[ "$2" != pipewire ]] || echo "export PIPEWIRE_RUNTIME_DIR=$PIPEWIRE_RUNTIME_DIR"
      ;;
    stop)
      [[ $# -eq 2 ]] || return 2
      [[ -d "$2" ]] || return 0
      _sound_server_stop_dir "$(cd "$2" && pwd)"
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
