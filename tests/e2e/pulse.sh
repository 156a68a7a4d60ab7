# Sourced by the end-to-end tests: the private sound server of a playback
# case, on tests/support/sound_server.sh. Which server and which null sink
# come from the environment, so that every case can run on either:
#   PULSEGEN_TEST_SERVER  pulseaudio (default) | pipewire
#   PULSEGEN_TEST_SINK    "FORMAT CHANNELS RATE" (or FORMAT:CHANNELS:RATE)
#                         asked of the null sink; default "u8 1 44100" on
#                         PulseAudio, PipeWire's own "float32le 2 48000"
#                         there
# The sink (PULSE_SINK) is the default sink and suspends 1 s after it goes
# idle. PulseAudio's null sink runs without rewinds (SOUND_SERVER_NULL_SINK_ARGS,
# default norewinds=1; set it empty for rewinds): with them, a stream that
# starts while the monitor is recorded loses its first 20 ms there (the
# recorder's latency) though the sink plays them.
#
#   pulse_start DIR   starts the server in DIR (created if need be); sets
#                     PULSE_SERVER
#   pulse_stop        stops it and waits for it (safe twice)
#   pulse_address DIR prints the PULSE_SERVER a server in DIR will have
#   pulse_sink_state  prints the sink's state (RUNNING, IDLE, SUSPENDED)
#   pulse_wait_state STATE [SECONDS]  waits until the sink is in STATE
#   pulse_sink_spec   prints the sink's own "FORMAT CHANNELS RATE"
#   pulse_record FILE records the sink's monitor at the sink's own spec
#   pulse_record_stop ends that recorder (safe twice)
#   pulse_check once|loop FILE IMAGE [PASSES]
#                     judges the recording against the model's IMAGE with
#                     sink_check.py (levels, runs or edge times, seams)
# DIR keeps the servers' logs (*.log) for a failure to show.

source "$(dirname "${BASH_SOURCE[0]}")/../support/sound_server.sh"

PULSE_SINK=$SOUND_SINK
PULSEGEN_TEST_SERVER=${PULSEGEN_TEST_SERVER:-pulseaudio}
PULSEGEN_TEST_SINK=${PULSEGEN_TEST_SINK:-}
export SOUND_SERVER_NULL_SINK_ARGS=${SOUND_SERVER_NULL_SINK_ARGS-norewinds=1}
# PipeWire's graph in cycles of 8192 samples (170 ms at 48 kHz): a desktop
# runs its server's threads in real time, this test machine shares its CPUs,
# and a cycle missed there is a hole in the recording (sound_server.sh).
export SOUND_SERVER_PW_QUANTUM=${SOUND_SERVER_PW_QUANTUM-8192}

pulse_start() { sound_server_start "$PULSEGEN_TEST_SERVER" "$1" "${PULSEGEN_TEST_SINK//:/ }"; }
pulse_stop() { sound_server_stop; }
pulse_address() { sound_server_address "$PULSEGEN_TEST_SERVER" "$1"; }
pulse_sink_state() { sound_server_sink_state; }
pulse_wait_state() { sound_server_wait_state "$@"; }
pulse_sink_spec() { sound_server_sink_spec; }
pulse_record() { sound_server_record "$1"; }
pulse_record_stop() { sound_server_record_stop; }
pulse_check() { # once|loop FILE IMAGE [PASSES]
  local spec
  read -ra spec < <(sound_server_sink_spec)
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sink_check.py" "$1" "$2" "${spec[@]}" "${@:3}"
}
