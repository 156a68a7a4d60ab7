#!/usr/bin/env bash
# End to end playback on a real X server: settings are typed and buttons
# clicked with real input events, and what reaches the sound server's sink is
# recorded (capture_server.sh: a pipe sink; a null sink's monitor in the
# pulse_* cases) and compared
# with the exact image that the model of the rules, train_model.py, gives
# for the same field texts: an expectation that owes nothing to the
# program's own image builder.
# Usage: playback.sh PULSEGEN X_CLOSE_REQUEST OUTPUT_DIR CASE
# CASE: once | size_corrected | stop_single | stop_loop | loop_unchecked | server | mixer | untick |
#       stopped_build | overlapped | close_playing | allocator_limit | pulse_once |
#       pulse_restart | pulse_late | pulse_frozen | pulse_stall
set -euo pipefail
program=$1
close_request=$2
out=$3/$4
case_name=$4
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
capture_check="$python $here/capture_check.py"
source "$here/xvfb.sh"
source "$here/pulse.sh"
source "$here/x_input.sh"
source "$here/capture_server.sh"

rm -rf "$out"
mkdir -p "$out"
capture=$out/capture.raw

# Control rectangles in client pixels (x,y,width,height).
field_pause=20,50,50,20
field_pulse=80,50,50,20
field_rate=140,50,50,20
field_size=200,50,50,20
button_start=20,100,50,20
button_stop=80,100,50,20
check_loop=200,70,100,20

rate=44100
tail=4410 # 100 ms of silence after a sound shows that it has ended

pid=""
window=""

# Wall-clock time: the waits below are bounded in seconds, not in rounds, so
# that commands slowed down by a busy machine cannot stretch a bound past
# CTest's. Each step of the long cases is written to standard error with
# its time, so that even a case ended by CTest's bound shows how far it got.
now_us() { echo "${EPOCHREALTIME/./}"; }
started_us=$(now_us)
elapsed() {
  local us=$(($(now_us) - started_us))
  printf '%d.%d' $((us / 1000000)) $((us / 100000 % 10))
}
step() { echo "[$(elapsed) s] $*" >&2; }

# 0 once COMMAND succeeds; 1 once SECONDS have passed without that.
wait_until() { # SECONDS COMMAND...
  local limit=$(($(now_us) + $1 * 1000000))
  shift
  until "$@"; do
    (($(now_us) < limit)) || return 1
    sleep 0.02
  done
}

# Every pactl call is bounded: one that hangs on a stuck server fails
# instead of holding the case up past CTest's bound.
pactl_path=$(type -P pactl)
pactl() { timeout 10 "$pactl_path" "$@"; }

fail() {
  echo "FAIL ($case_name) at $(elapsed) s: $*" >&2
  show_state >&2
  # Only while the program runs: given a window that is gone, import waits
  # for the user to pick one.
  if [[ -n "$pid" && -n "$window" ]]; then
    timeout 10 import -window "$window" "$out/failure.png" 2>/dev/null || true
  fi
  exit 1
}

# What a failure needs to be understood where it happened (a CI log is all
# there is): the program's output, where each of its threads is, and the
# sound server's log.
show_state() {
  echo "--- program output (last 40 lines)"
  tail -n 40 "$out/program.log" 2>/dev/null || true
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    echo "--- program threads"
    grep -H . /proc/"$pid"/task/*/wchan 2>/dev/null || true
    if command -v gdb >/dev/null; then
      timeout 30 gdb -batch -nx -p "$pid" -ex "thread apply all bt 12" 2>/dev/null |
        grep -E '^(Thread|#)' || true
    fi
  fi
  local log
  for log in "$out"/pulse/*.log; do
    [[ -f "$log" ]] || continue
    echo "--- sound server log $(basename "$log") (last 30 lines)"
    tail -n 30 "$log"
  done
}

# The capture server, with its recording, started once for the case (the
# recording goes on across restarts of the program).
ensure_capture_server() {
  if [[ -z "$capture_server_pid" ]]; then
    capture_server_start "$out/capture-server" "$capture" || fail "no capture server"
  fi
}

start_program() {
  ensure_capture_server
  "$program" >"$out/program.log" 2>&1 &
  pid=$!
  window=$(find_main_window)
  [[ -n "$window" ]] || fail "no window"
}

# The program alone, on whatever server PULSE_SERVER names (the pulse_*
# cases start, stop and restart the capture server themselves).
start_pulse_program() {
  "$program" >"$out/program.log" 2>&1 &
  pid=$!
}

# Kills a program and the capture server (with its reader) still running when
# the script ends early, then Xvfb.
start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
trap 'if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi; capture_server_stop; pulse_stop; '"$xvfb_cleanup" EXIT

set_field() { # RECT TEXT: replaces the field's text as a user does
  click "$1"
  xdotool key ctrl+a
  xdotool type "$2"
}

toggle_loop() { click "$check_loop" 8; }

# "idle": fields and Start enabled, Stop disabled; "playing": the reverse.
# Read from the property the window publishes (x_input.sh), not from a
# screenshot: exact, and a few milliseconds even on a busy machine.
controls_state() {
  local property flags="" c
  property=$(controls_property)
  for c in 1 2 7 9 3 4; do # the four fields, Start, Stop
    flags+="$(control_enabled "$property" $c) "
  done
  case "$flags" in
    "1 1 1 1 1 0 ") echo idle ;;
    "0 0 0 0 0 1 ") echo playing ;;
    *) echo "mixed($flags)" ;;
  esac
}

# How many times the controls have entered STATE: Start is the last control
# enabled when they go idle, Stop the last when they go playing. A count
# shows an entry that a look now and then would miss (a run that played and
# handed back between two looks, on a busy machine).
entries() { # idle|playing
  local property
  property=$(controls_property)
  if [[ $1 == idle ]]; then control_times "$property" 3; else control_times "$property" 4; fi
}

idle_before=0
playing_before=0
note_entries() { # the counts that the waits below must see exceeded
  idle_before=$(entries idle)
  playing_before=$(entries playing)
}

# Clicks Start to begin a run: from here on the waits look for its entries.
press_start() {
  note_entries
  click "$button_start"
}

# Whether the controls have entered STATE since the last press_start (for
# idle: and are idle now).
entered() { # idle|playing
  local before n
  if [[ $1 == idle ]]; then before=$idle_before; else before=$playing_before; fi
  n=$(entries "$1")
  [[ -n "$n" ]] && ((n > before)) && [[ $1 == playing || $(controls_state) == idle ]]
}

# Waits until the controls have entered STATE since the last press_start,
# for up to 60 s, a bound against hangs only.
wait_state() { # idle|playing
  wait_until 60 entered "$1" ||
    fail "controls are $(controls_state) ($(controls_property)), waited for $1"
}

expect_state() { # state that must hold now
  local state
  state=$(controls_state)
  [[ "$state" == "$1" ]] || fail "controls are $state, expected $1"
}

image() { # FILE PAUSE PULSE SIZE: the exact image a run plays, from the model
  $python "$here/train_model.py" "$1" "$2" "$3" "$4" "$rate"
}

samples_of() { # SIZE_MS
  echo $(($1 * rate / 1000))
}

wait_sound() { $capture_check wait "$capture" "$1" 30 >/dev/null || fail "sound did not reach $1 samples"; }
settle() { $capture_check settle "$capture" "$1" "$2" 30 || fail "the capture did not settle"; }

# Clicks Start and waits until the run has played, handed back, and its
# sound is followed by $tail silent samples in the capture.
play_run() {
  press_start
  wait_state playing
  wait_state idle
  settle 1 "$tail"
}

# The capture holds expected.wav once, then silence; else fails with MESSAGE.
expect_plays() { # MESSAGE
  $capture_check plays "$capture" "$tail" "$out/expected.wav" || fail "$1"
}

# Sends a real close request and waits for the program to exit; sets
# closed_ms to the milliseconds from sending the request to the exit.
close_program() {
  local watchdog t0 t1 rc
  (sleep 60 && kill "$pid" 2>/dev/null) >/dev/null 2>&1 &
  watchdog=$!
  t0=$(date +%s%N)
  "$close_request" "$window" || fail "close request not delivered"
  set +e
  wait "$pid"
  rc=$?
  set -e
  t1=$(date +%s%N)
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  pid=""
  [[ $rc -eq 0 ]] || fail "exit code $rc after the close request"
  closed_ms=$(((t1 - t0) / 1000000))
}

# The server's playback stream of the application named APP: its "Sink:"
# index, or one of its properties, as `pactl list sink-inputs` shows them.
stream_sink() { # APP
  pactl list sink-inputs | awk -v app="$1" '
    /^Sink Input #/ {sink = ""} $1 == "Sink:" {sink = $2}
    index($0, "application.name = \"" app "\"") {print sink; exit}'
}
stream_property() { # APP NAME
  pactl list sink-inputs | awk -v app="$1" -v name="$2" '
    /^Sink Input #/ {found = 0; value = ""}
    index($0, "application.name = \"" app "\"") {found = 1}
    $1 == name {value = $0; sub(/^[^=]*= "/, "", value); sub(/"$/, "", value); seen = 1}
    found && seen {print value; exit}
    /^$/ {seen = 0}'
}
stream_index() { # APP: the stream's own index
  pactl list sink-inputs | awk -v app="$1" '
    /^Sink Input #/ {n = substr($3, 2)} index($0, "application.name = \"" app "\"") {print n; exit}'
}
sink_index() { # NAME
  pactl list short sinks | awk -v s="$1" '$2 == s {print $1}'
}
has_stream() { [[ -n "$(stream_sink "$1")" ]]; } # APP
wait_stream() { # APP: until the server has the application's stream
  wait_until 60 has_stream "$1" || fail "no stream of $1 on the server"
}
session_manager_log() { # what PipeWire's session manager did, if it runs
  [[ ! -f "$out/server/wireplumber.log" ]] ||
    grep -v -e ' pw\.' -e ' spa\.' -e ' wp-internal' "$out/server/wireplumber.log" | tail -n 40
}
# Moves APP's stream to SINK as a mixer does. PipeWire's pulse server (0.3.65)
# sets the stream's new target through the moving client's own connection to
# PipeWire, and pactl disconnects as soon as it is answered: on a busy
# machine the target was lost with that connection (the server's log showed
# the MOVE_SINK_INPUT, and no target for the stream ever reached PipeWire's
# metadata). A mixer stays connected; pactl moves again until the target is
# recorded there.
move_stream() { # APP SINK
  local attempt
  for ((attempt = 1; attempt <= 5; attempt++)); do
    pactl move-sink-input "$(stream_index "$1")" "$2" || fail "the stream cannot be moved"
    [[ "$PULSEGEN_TEST_SERVER" == pipewire ]] || return 0
    wait_until 5 move_taken "$1" "$2" && return 0
    step "the server lost the move (attempt $attempt: no target recorded," \
      "the stream on output $(stream_sink "$1")); moving again"
  done
  fail "the server never recorded the move of $1's stream"
}
move_taken() { # APP SINK: PipeWire's metadata holds a target for APP's stream, or it plays there
  [[ "$(timeout 10 pw-metadata -n default "$(stream_property "$1" object.id)" target.object 2>/dev/null)" == \
    *"key:'target.object'"* ]] || plays_on "$1" "$2"
}
plays_on() { [[ "$(stream_sink "$1")" == "$(sink_index "$2")" ]]; } # APP SINK

case "$case_name" in
  once)
    # Typed settings, Start: the whole image plays once, then silence, and
    # the controls go back to idle by themselves; a second Start plays again.
    # The run is long enough for the click on the disabled Start to land
    # while it plays, also on a loaded machine.
    image "$out/expected.wav" 1000 3000 1000
    start_program
    set_field "$field_pause" 1000
    set_field "$field_pulse" 3000
    set_field "$field_size" 1000
    set_field "$field_rate" $rate
    for run in 1 2; do
      press_start
      wait_state playing
      click "$button_start" # disabled while playing: no second run
      wait_state idle
      settle "$run" "$tail"
    done
    close_program
    $capture_check plays "$capture" "$tail" "$out/expected.wav" "$out/expected.wav" ||
      fail "capture differs from two plays of the image"
    ;;

  size_corrected)
    # A size of 1 ms is replaced by 1000: the field shows it and the run is
    # one second long.
    image "$out/expected.wav" 1000 1000 1000
    start_program
    set_field "$field_size" 1
    [[ "$(read_field "$field_size")" == 1 ]] || fail "size field does not hold the typed 1"
    press_start
    wait_state playing
    wait_state idle
    text=$(read_field "$field_size")
    [[ "$text" == 1000 ]] || fail "size field reads '$text' after Start, expected 1000"
    settle 1 "$tail"
    close_program
    expect_plays "capture differs from the 1000 ms image"
    ;;

  stop_single)
    # Stop soon after the sound starts: the sound breaks off at once (far
    # short of the image) and stays silent; the controls are idle.
    size=1000
    image "$out/expected.wav" 1000 1000 $size
    start_program
    press_start
    wait_sound 2205
    click "$button_stop"
    wait_state idle
    # Silence for the image's length and the tail after the cut: the check
    # below needs the capture to reach past where the whole image would end.
    settle 1 "$(($(samples_of $size) + tail))"
    expect_state idle
    close_program
    $capture_check cut "$capture" "$tail" $(($(samples_of $size) / 2)) "$out/expected.wav" ||
      fail "the sound was not cut short by Stop"
    ;;

  stop_loop)
    # Loop box checked, Start: the image repeats; Stop silences it at once
    # and for good, and the controls are idle although the box is checked.
    size=200
    n=$(samples_of $size)
    image "$out/expected.wav" 1000 1000 $size
    start_program
    set_field "$field_size" $size
    toggle_loop
    press_start
    wait_state playing
    wait_sound $((n * 3 / 2))
    click "$button_stop"
    wait_state idle
    settle 1 "$n"
    expect_state idle
    close_program
    $capture_check loop "$capture" "$n" $((n * 3 / 2)) "$out/expected.wav" ||
      fail "the loop did not stop on Stop"
    ;;

  loop_unchecked)
    # Loop box checked, Start, box unchecked without Stop: the controls go
    # idle after the run's length, and the loop finishes the pass it is in,
    # plays the image to its end once more and stops by itself.
    size=200
    n=$(samples_of $size)
    image "$out/expected.wav" 1000 1000 $size
    start_program
    set_field "$field_size" $size
    toggle_loop
    press_start
    wait_state playing
    wait_sound $((n * 5 / 2))
    toggle_loop
    wait_state idle
    settle 1 "$tail"
    expect_state idle
    close_program
    $capture_check loop_ends "$capture" "$tail" $((n * 5 / 2)) "$out/expected.wav" ||
      fail "the loop did not end on an image boundary"
    ;;

  stopped_build)
    # Loop box checked, Start, and Stop while the 10,000 s image (441 MB) is
    # still being built: the stopped run gives its build up and frees it.
    # The run's sound starts from the image's first pieces, so it may have
    # sounded until the Stop, but not after it. A later run plays as usual.
    # Stop is clicked once the build has begun (the process grows), so that
    # the Stop button is enabled by then; clicking both at once can find it
    # still disabled.
    size=200
    image_kb=$((10000000 * rate / 1000 / 1024))
    image "$out/expected.wav" 1000 1000 $size
    start_program
    set_field "$field_size" 10000000
    toggle_loop
    rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
    idle_kb=$(rss)
    note_entries
    click "$button_start" &
    clicking=$!
    for ((i = 0; i < 30000; i++)); do
      (($(rss) > idle_kb + 20000)) && break
      sleep 0.001
    done
    click "$button_stop"
    stopped_at=$(stat -c %s "$capture")
    wait "$clicking"
    wait_state idle
    # The build's memory is given back, and the process never held even half
    # of the image.
    for ((i = 0; i < 600; i++)); do
      (($(rss) < idle_kb + 20000)) && break
      sleep 0.05
    done
    (($(rss) < idle_kb + 20000)) || fail "the stopped build still holds $(($(rss) - idle_kb)) kB"
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    ((hwm < idle_kb + image_kb / 2)) || fail "the stopped build went on (peak $hwm kB)"
    echo "stopped build: peak $((hwm - idle_kb)) kB above idle, image $image_kb kB"
    expect_state idle
    $capture_check ended "$capture" "$stopped_at" 0 || fail "the stopped run played on"
    capture_restart "$capture"
    toggle_loop
    set_field "$field_size" $size
    play_run
    close_program
    expect_plays "the capture holds more than the later run"
    ;;

  overlapped)
    # A looped run is stopped and a newer looped run started; unchecking the
    # box releases the older run's worker, which must leave the newer run's
    # controls (and its sound) alone. The newer run is 5 s long, so its own
    # wait goes on.
    size=200
    image "$out/first.wav" 1000 1000 $size
    image "$out/second.wav" 1000 3000 $size
    start_program
    set_field "$field_size" $size
    toggle_loop
    press_start
    wait_state playing
    wait_sound $(samples_of $size)
    click "$button_stop"
    wait_state idle
    set_field "$field_pulse" 3000
    set_field "$field_size" 5000
    press_start
    wait_state playing
    toggle_loop
    sleep 0.5
    expect_state playing
    click "$button_stop"
    wait_state idle
    settle 2 "$tail"
    close_program
    $capture_check loops "$capture" "$tail" "$out/first.wav" "$out/second.wav" ||
      fail "the two loops were not as played"
    ;;

  allocator_limit)
    # The allocator itself runs dry: under a limit on the address space that
    # leaves 64 MB beyond what the idle program maps, a 132 MB image cannot
    # be had. The run plays nothing and hands the controls back; a short run
    # after it plays as usual. (Sanitizers map far more than the program
    # does, so their builds skip this case.)
    if ldd "$program" | grep 'libasan\|libtsan' >/dev/null; then
      echo "SKIP (allocator_limit): sanitizer build"
      exit 77 # CTest's skip status for these cases
    fi
    size=200
    image "$out/expected.wav" 1000 1000 $size
    start_program
    sleep 0.5
    idle_kb=$(awk '/^VmSize:/ {print $2}' "/proc/$pid/status")
    close_program
    (
      ulimit -v $((idle_kb + 65536))
      exec "$program"
    ) >"$out/program.log" 2>&1 &
    pid=$!
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window under the limit"
    set_field "$field_size" 3000000
    press_start
    wait_state idle
    sleep 0.5
    expect_state idle
    set_field "$field_size" $size
    play_run
    close_program
    expect_plays "the capture holds more than the short run"
    ;;

  server)
    # The program as a user runs it, with no configuration of its own, on
    # the server and null sink the environment names (PULSEGEN_TEST_SERVER,
    # PULSEGEN_TEST_SINK; tests/e2e/CMakeLists.txt runs this case on
    # PulseAudio's u8 mono and s16le stereo sinks and on PipeWire's 48 kHz
    # graph): the sink receives the image's train at full level, and at
    # another rate converted by sample-and-hold, played once; then looped
    # without a seam until Stop.
    size=300
    image "$out/expected.wav" 1000 3000 $size
    step "server"
    pulse_start "$out/server" || fail "no sound server"
    read -ra spec < <(pulse_sink_spec)
    pulse_record "$out/once.raw" || fail "no recorder at the sink"
    start_pulse_program
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window"
    set_field "$field_pulse" 3000
    set_field "$field_size" $size
    press_start
    wait_state playing
    wait_state idle
    $python "$here/sink_check.py" settle "$out/once.raw" "${spec[@]}" 200 60 >/dev/null ||
      fail "the play did not reach the sink"
    pulse_record_stop
    pulse_check once "$out/once.raw" "$out/expected.wav" || fail "the sink did not get the image"
    pulse_record "$out/loop.raw" || fail "no recorder at the sink"
    toggle_loop
    press_start
    wait_state playing
    # Three passes reach the sink within the bound (against hangs only). A
    # recording still too short is waited on; any other fault fails at once.
    for ((i = 0; i < 300; i++)); do
      verdict=$(pulse_check loop "$out/loop.raw" "$out/expected.wav" 3 2>&1) && break
      grep -q -e "the loop lasts" -e "no sound in the recording" <<<"$verdict" ||
        fail "the loop did not reach the sink whole: $verdict"
      sleep 0.2
    done
    click "$button_stop"
    wait_state idle
    pulse_record_stop
    pulse_check loop "$out/loop.raw" "$out/expected.wav" 3 || fail "the loop did not reach the sink whole"
    close_program
    pulse_stop
    ;;

  mixer)
    # The stream as the desktop's mixer shows it (PULSEGEN_TEST_SERVER's
    # server): the program's name, id and icon, and the train as its name in
    # the window's language. The output a user moves it to is remembered for
    # pulsegen alone: another program's stream of role "test" still plays on
    # the default output, and the next Start plays on the chosen one.
    step "server"
    pulse_start "$out/server" || fail "no sound server"
    pactl load-module module-null-sink sink_name=chosen >/dev/null || fail "no second output"
    if [[ "$PULSEGEN_TEST_SERVER" == pulseaudio ]]; then
      # As a desktop's PulseAudio loads it.
      pactl load-module module-stream-restore >/dev/null || fail "no stream-restore"
    fi
    start_pulse_program
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window"
    toggle_loop
    press_start
    wait_state playing
    wait_stream pulsegen
    for expected in "application.name=pulsegen" "application.id=io.github.pulsegen.pulsegen" \
      "application.icon_name=io.github.pulsegen.pulsegen" "media.name=501,14 Гц"; do
      got=$(stream_property pulsegen "${expected%%=*}")
      [[ "$got" == "${expected#*=}" ]] || fail "${expected%%=*} is '$got', not '${expected#*=}'"
    done
    [[ -z "$(stream_property pulsegen media.role)" ]] || fail "the stream has a media role"
    step "the stream's properties are right; moving it"
    move_stream pulsegen chosen
    # As a user hears it: the sound goes on at the chosen output before Stop.
    # (PipeWire's session manager remembers the choice as it carries out the
    # move; a stream stopped before that was never moved, and on a busy
    # machine the next Start then rightly went to the default.)
    wait_until 30 plays_on pulsegen chosen ||
      fail "the moved stream did not go on at the chosen output $(sink_index chosen):" \
        "$(pactl list short sinks; pactl list short sink-inputs; session_manager_log)"
    step "moved; stopping"
    click "$button_stop"
    wait_state idle
    step "another program's stream"
    pacat --property=application.name=another --property=media.role=test --raw \
      --format=s16le --channels=1 --rate=44100 </dev/zero >/dev/null 2>&1 &
    another=$!
    wait_stream another
    # Linked and playing somewhere: the default output runs only if there.
    pulse_wait_state RUNNING 10 || fail "another program's stream does not play on the default"
    sink=$(stream_sink another)
    kill "$another"
    wait "$another" 2>/dev/null || true
    [[ "$sink" == "$(sink_index "$PULSE_SINK")" ]] ||
      fail "another program's test stream went to output $sink, not to the default"
    step "the next Start"
    press_start
    wait_state playing
    wait_stream pulsegen
    # PipeWire's session manager links a new stream a moment after the
    # server first lists it.
    wait_until 30 plays_on pulsegen chosen ||
      fail "the next Start played on output $(stream_sink pulsegen), not on the chosen one"
    click "$button_stop"
    wait_state idle
    close_program
    # In English, the train's name is English too. Looped, so that the
    # stream is still there when the server is asked for it: a 1 s run on a
    # busy machine could end before a slow pactl saw its stream.
    step "the English window"
    LANG=en_US.UTF-8 "$program" >"$out/program.log" 2>&1 &
    pid=$!
    window=$(find_window "Rectangular pulses")
    [[ -n "$window" ]] || fail "no English window"
    toggle_loop
    press_start
    wait_state playing
    wait_stream pulsegen
    [[ "$(stream_property pulsegen media.name)" == "501.14 Hz" ]] ||
      fail "the English stream is named '$(stream_property pulsegen media.name)'"
    click "$button_stop"
    wait_state idle
    close_program
    pulse_stop
    ;;

  untick)
    # On the server and sink the environment names: the loop box unticked
    # while a loop plays ends the loop within one image length: the pass
    # being heard plays on to the image's end, seamlessly, then silence; the
    # controls go idle only once that sound has ended, and Stop silences it
    # before. Checked with a 300 ms image unticked after several passes, and
    # a 10 s one unticked in its first pass and then stopped (its pass lasts
    # long enough for the Stop to land on a busy machine). (The bounds on
    # the sound's length are generous, against a machine's delays: the loop
    # used to play on for the server's 5 to 10 s of queue.)
    pulse_start "$out/server" || fail "no sound server"
    read -ra spec < <(pulse_sink_spec)
    start_pulse_program
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window"
    image "$out/short.wav" 1000 1000 300
    image "$out/long.wav" 1000 1000 10000
    sound_ms() { # SUMMARY: the milliseconds of sound sink_check found
      awk -v rate="${spec[2]}" '{print int($1 * 1000 / rate)}' <<<"$1"
    }
    now_ms() { echo $(($(date +%s%N) / 1000000)); }
    step "the 300 ms loop"
    set_field "$field_size" 300
    toggle_loop
    pulse_record "$out/short.raw" || fail "no recorder at the sink"
    press_start
    started=$(now_ms)
    wait_state playing
    sleep 1.5 # five passes
    toggle_loop
    unticked=$(now_ms)
    wait_state idle
    $python "$here/sink_check.py" settle "$out/short.raw" "${spec[@]}" 200 60 >/dev/null ||
      fail "the sound did not end"
    pulse_record_stop
    summary=$(pulse_check loop_ends "$out/short.raw" "$out/short.wav" 2) ||
      fail "the loop did not end with the image's end"
    heard=$(sound_ms "$summary")
    echo "300 ms image, unticked after $((unticked - started)) ms: $heard ms of sound; $summary"
    ((heard <= unticked - started + 300 + 1500)) ||
      fail "$heard ms of sound: the loop played on after it was unticked"
    step "the 10 s loop"
    set_field "$field_size" 10000
    toggle_loop
    pulse_record "$out/long.raw" || fail "no recorder at the sink"
    press_start
    wait_state playing
    sleep 1
    toggle_loop
    # The pass goes on for about 9 s: the controls stay playing, Stop enabled.
    expect_state playing
    click "$button_stop"
    stopped=$(now_ms)
    wait_state idle
    $python "$here/sink_check.py" settle "$out/long.raw" "${spec[@]}" 200 60 >/dev/null ||
      fail "the sound did not end"
    pulse_record_stop
    summary=$(pulse_check loop "$out/long.raw" "$out/long.wav" 0) || fail "the loop was not whole"
    heard=$(sound_ms "$summary")
    echo "10 s image, unticked and stopped: $heard ms of sound; $summary"
    ((heard < 10000)) || fail "the sound went on to the image's end after Stop"
    close_program
    pulse_stop
    ;;

  pulse_stall)
    # The sound server stops (SIGSTOP) before a Start reaches it and goes on
    # only after the layer's bound on its answer (2 s): the run goes idle
    # with one line saying why, and once the server goes on, nothing of the
    # 5 s run sounds and no stream of it is left there. (The capture's sink
    # never suspends: its recording runs on the clock, silence included.)
    capture_server_start "$out/capture-server" "$capture" || fail "no capture server"
    start_pulse_program
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window"
    set_field "$field_size" 5000
    kill -STOP "$capture_server_pid"
    press_start
    wait_state idle
    grep -q "^pulsegen: sound: the sound server does not answer$" "$out/program.log" ||
      fail "no line saying that the server does not answer"
    kill -CONT "$capture_server_pid"
    resumed=$(stat -c %s "$capture")
    # The run's 5 s, and a second more, on the sink's clock.
    for ((i = 0; i < 3000; i++)); do
      (($(stat -c %s "$capture") >= resumed + 6 * rate)) && break
      sleep 0.02
    done
    (($(stat -c %s "$capture") >= resumed + 6 * rate)) || fail "the capture stopped"
    sounded=$($python -c 'import sys; print(sum(1 for b in open(sys.argv[1], "rb").read() if b != 128))' "$capture")
    ((sounded == 0)) || fail "$sounded samples of the stalled run sounded after the controls went idle"
    [[ -z "$(pactl list short sink-inputs)" ]] || fail "a stream of the stalled run is left on the server"
    close_program
    ;;

  pulse_once)
    # Through the sound server: the recording of the sink holds the exact
    # image. Idle again, the program has no stream on the server, and the
    # sink suspends within its idle timeout (1 s).
    size=300
    image "$out/expected.wav" 1000 3000 $size
    capture_server_start "$out/capture-server" "$capture" suspend || fail "no capture server"
    start_pulse_program
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window"
    set_field "$field_pulse" 3000
    set_field "$field_size" $size
    play_run
    expect_plays "the recording differs from the image"
    # The program's stream must be gone, and the sink asleep.
    pulse_wait_state SUSPENDED 3 || fail "the sink stayed $(pulse_sink_state) while idle"
    [[ -z "$(pactl list short sink-inputs)" ]] || fail "a stream is left while idle"
    # Idle, with the focus on a button (no blinking cursor), the whole
    # process sleeps: at most 2 wake-ups a second. (ThreadSanitizer's runtime
    # keeps a thread of its own that wakes ten times a second.)
    if ! ldd "$program" | grep libtsan >/dev/null; then
      switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}'; }
      before=$(switches)
      sleep 3
      woke=$(($(switches) - before))
      ((woke <= 6)) || fail "$woke wake-ups in 3 s while idle"
      echo "idle: $woke wake-ups in 3 s, sink $(pulse_sink_state)"
    fi
    close_program
    ;;

  pulse_restart)
    # The sound server restarts between two Starts: the second Start plays
    # through the new server without a restart of the program.
    size=300
    image "$out/expected.wav" 1000 1000 $size
    capture_server_start "$out/capture-server" "$capture" || fail "no capture server"
    start_pulse_program
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window"
    set_field "$field_size" $size
    press_start
    wait_state playing
    wait_state idle
    capture_server_stop
    # The program's connection fails with the server (one line on its
    # standard error); the next Start's load connects again. The new
    # server's recording starts afresh.
    sleep 1.5
    capture_server_start "$out/capture-server" "$capture" || fail "no capture server"
    play_run
    close_program
    expect_plays "no exact sound after the server restarted"
    ;;

  pulse_late)
    # No sound server at start-up: the error box says so before the window
    # opens. The server appears later, and Start plays through it.
    size=300
    image "$out/expected.wav" 1000 1000 $size
    export PULSE_SERVER
    PULSE_SERVER=$(capture_server_address "$out/capture-server")
    start_pulse_program
    box=$(find_window "Ошибка!")
    [[ -n "$box" ]] || fail "no error box without a sound server"
    xdotool windowfocus --sync "$box" key Return
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window after the error box"
    capture_server_start "$out/capture-server" "$capture" || fail "no capture server"
    set_field "$field_size" $size
    play_run
    close_program
    expect_plays "no exact sound from a server that came after start-up"
    ;;

  pulse_frozen)
    # A stopped sound server (SIGSTOP) holds up nothing: with a loop playing
    # and then the server stopped, Stop, Start and Stop again change the
    # controls, and a close request, then SIGTERM, end the program with
    # exit code 0. The bounds only catch a hang (the quiet figures, printed,
    # are milliseconds).
    start_program
    toggle_loop
    press_start
    wait_state playing
    wait_sound 4410
    kill -STOP "$capture_server_pid"
    t0=$(date +%s%N)
    click "$button_stop"
    wait_state idle
    stop_ms=$((($(date +%s%N) - t0) / 1000000))
    press_start
    wait_state playing
    click "$button_stop"
    wait_state idle
    close_program
    close_ms=$closed_ms
    # Started while the server is stopped: once the layer has given the
    # server up (its 2 s bound), the error box says there is no sound, and
    # the window follows it.
    t0=$(date +%s%N)
    start_pulse_program
    box=$(find_window "Ошибка!")
    [[ -n "$box" ]] || fail "no error box while the server is stopped"
    box_ms=$((($(date +%s%N) - t0) / 1000000))
    xdotool windowfocus --sync "$box" key Return
    window=$(find_main_window)
    [[ -n "$window" ]] || fail "no window while the server is stopped"
    (sleep 60 && kill -KILL "$pid" 2>/dev/null) >/dev/null 2>&1 &
    watchdog=$!
    t0=$(date +%s%N)
    kill -TERM "$pid"
    set +e
    wait "$pid"
    rc=$?
    set -e
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    pid=""
    term_ms=$((($(date +%s%N) - t0) / 1000000))
    kill -CONT "$capture_server_pid"
    [[ $rc -eq 0 ]] || fail "exit code $rc after SIGTERM with the server stopped"
    echo "server stopped: Stop -> idle ${stop_ms} ms, close request -> exit ${close_ms} ms, start -> error box ${box_ms} ms, SIGTERM -> exit ${term_ms} ms"
    ((stop_ms <= 10000 && close_ms <= 10000 && term_ms <= 10000)) || fail "held up by the stopped server"
    ;;

  close_playing)
    # A close request while a sound plays (once, then looped) ends the
    # program with exit code 0 at once. The bound only catches a hang: it is
    # far above the quiet figure (16-35 ms), so that a sanitizer build on a
    # busy machine (leak checking at exit included) stays within it; the
    # measured time is printed.
    size=500
    n=$(samples_of $size)
    start_program
    press_start
    wait_state playing
    wait_sound 2205
    close_program
    once_ms=$closed_ms
    start_program
    toggle_loop
    press_start
    wait_state playing
    wait_sound $((n + 2205))
    close_program
    loop_ms=$closed_ms
    echo "close request to exit: playing once ${once_ms} ms, looping ${loop_ms} ms"
    ((once_ms <= 10000 && loop_ms <= 10000)) || fail "exit took more than 10 s"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
