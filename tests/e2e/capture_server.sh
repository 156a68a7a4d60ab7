# Sourced by end-to-end tests: a private PulseAudio whose only sink is a
# pipe sink, paced by the system clock, writing what it plays (u8 mono at
# 44100 Hz, 128 = silence) to a FIFO that a reader copies to the capture
# file: exactly the sink's output, sample for sample, silence included while
# nothing plays (the sink never suspends). A null sink's monitor would not
# do: it loses the first milliseconds of each new stream (the sink rewinds
# what it had rendered ahead, which the monitor has already handed out).
# Processes are ended by their PID only.
#
#   capture_server_start DIR CAPTURE [suspend]
#                                      starts the server in DIR and the
#                                      reader into CAPTURE (a .raw file);
#                                      exports PULSE_SERVER; with "suspend"
#                                      the sink suspends 1 s after it goes
#                                      idle (and the capture pauses)
#   capture_server_address DIR         the PULSE_SERVER it will have
#   capture_restart CAPTURE            a fresh capture from now on (the
#                                      reader started again, the file anew)
#   capture_server_stop                ends the reader and the server (safe twice)

capture_server_pid=""
capture_reader_pid=""
capture_server_dir=""

capture_server_address() { echo "unix:$1/native"; }

# Copies the sink's FIFO to standard output, the pipe given 1 MiB first: a
# pipe sink drops what its FIFO cannot take, and the pipe's own 64 KiB are
# 1.5 s of this sink, which a reader held up on a busy machine can miss.
# Run in the background only (`capture_read_fifo F >FILE &`): it becomes
# the reader itself, so that $! is the process to end.
capture_read_fifo() { # FIFO
  exec /usr/bin/python3 -c 'import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 1 << 20)
os.dup2(fd, 0)
os.execvp("cat", ["cat"])' "$1"
}

capture_server_start() { # DIR CAPTURE [suspend]
  local dir=$1 i
  capture_server_dir=$dir
  capture_server_stop
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-pipe-sink file=$dir/sink.fifo sink_name=pulsegen_test format=u8 channels=1 rate=44100 use_system_clock_for_timing=yes
set-default-sink pulsegen_test
EOF
  if [[ "${3:-}" == suspend ]]; then
    echo "load-module module-suspend-on-idle timeout=1" >>"$dir/server.pa"
  fi
  env -u PULSE_SERVER HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --log-level=info >"$dir/server.log" 2>&1 &
  capture_server_pid=$!
  PULSE_SERVER=$(capture_server_address "$dir")
  export PULSE_SERVER
  for ((i = 0; i < 600; i++)); do # 30 s: a bound against hangs only
    if pactl info >/dev/null 2>&1 && [[ -p "$dir/sink.fifo" ]]; then
      capture_read_fifo "$dir/sink.fifo" >"$2" &
      capture_reader_pid=$!
      return 0
    fi
    sleep 0.05
  done
  echo "the capture server did not start:" >&2
  cat "$dir/server.log" >&2
  return 1
}

capture_restart() { # CAPTURE
  [[ -n "$capture_reader_pid" ]] || return 1
  kill "$capture_reader_pid" 2>/dev/null || true
  wait "$capture_reader_pid" 2>/dev/null || true
  capture_read_fifo "$capture_server_dir/sink.fifo" >"$1" &
  capture_reader_pid=$!
}

capture_server_stop() {
  if [[ -n "$capture_reader_pid" ]]; then
    kill "$capture_reader_pid" 2>/dev/null || true
    wait "$capture_reader_pid" 2>/dev/null || true
    capture_reader_pid=""
  fi
  if [[ -n "$capture_server_pid" ]]; then
    kill -TERM "$capture_server_pid" 2>/dev/null || true
    kill -CONT "$capture_server_pid" 2>/dev/null || true
    wait "$capture_server_pid" 2>/dev/null || true
    capture_server_pid=""
  fi
}
