#!/usr/bin/env bash
# pulsegen-wav --play beside the peers that play a train from a terminal,
# through real sound servers (tests/support/sound_server.sh with their own
# settings, as a user meets them): a private PulseAudio (s16le stereo
# 44100 Hz null sink) and a private PipeWire (its 48 kHz graph). Peers:
# paplay of the same image as a file, pw-play of it on PipeWire, and sox's
# `play -n synth square` (a square wave of the train's frequency). For each
# server, in one run, interleaved:
#   - Start -> first sample and SIGINT -> silence at the sink's monitor
#     (bench/monitor_timing.py: samples dated on the sample clock; the start
#     includes the process's own start for every player), medians of RUNS;
#   - wake-ups a second (context switches of all its threads) and CPU while
#     looping, medians of ROUNDS 5 s windows;
#   - the peak resident size (VmHWM) of an endless loop: pulsegen-wav
#     --play --loop --size 3600000 against paplay of that hour as a file
#     (159 MB) and play synth of an hour.
# Processes are ended by the PIDs this script started.
# Usage: bench/wav_play.sh [BUILD_DIR] [RUNS] [ROUNDS] [SERVER...]
#        (defaults: build, 7, 3, pulseaudio pipewire)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
servers=("$@")
((${#servers[@]})) || servers=(pulseaudio pipewire)
source tests/support/sound_server.sh
work=$(mktemp -d)
player=""
end_pid() {
  [[ -n "$1" ]] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
trap 'end_pid "$player"; sound_server_stop; rm -rf "'"$work"'"' EXIT

wav=$build/src/cli/pulsegen-wav
"$wav" --size 30000 -o "$work/loop.wav" 2>/dev/null
"$wav" --size 3600000 -o "$work/hour.wav" 2>/dev/null

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
usage_of() { # PID SECONDS: "WAKEUPS/s CPU%"
  local before after cpu0 cpu1
  switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'; }
  cputicks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
  before=$(switches "$1") cpu0=$(cputicks "$1")
  sleep "$2"
  after=$(switches "$1") cpu1=$(cputicks "$1")
  awk -v s="$((after - before))" -v c="$((cpu1 - cpu0))" -v t="$2" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%.1f %.2f\n", s / t, 100 * c / hz / t}'
}

bench_server() { # SERVER
  local server=$1 spec p i
  if [[ $server == pulseaudio ]]; then sound_server_start "$server" "$work/$server" "s16le 2 44100"; else
    sound_server_start "$server" "$work/$server"
  fi
  read -ra spec < <(sound_server_sink_spec)
  # Players as command lines; @FILE@ is the image file to play.
  local -A cmd=(
    [pulsegen-wav]="$wav --play --loop"
    [paplay]="paplay @FILE@"
    [play-synth]="play -q -n synth 3600 square 501.14"
  )
  local players=(pulsegen-wav paplay play-synth)
  if [[ $server == pipewire ]]; then
    cmd[pw-play]="pw-play @FILE@"
    players+=(pw-play)
  fi
  local -A starts stops wake cpu peak
  for ((i = 0; i < runs; i++)); do
    for p in "${players[@]}"; do
      sleep 1.2
      read -r s t _ < <(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" \
        "spawn:${cmd[$p]//@FILE@/$work/loop.wav}" signal:INT)
      starts[$p]+="$s " stops[$p]+="$t "
    done
  done
  for ((i = 0; i < rounds; i++)); do
    for p in "${players[@]}"; do
      ${cmd[$p]//@FILE@/$work/loop.wav} >/dev/null 2>&1 &
      player=$!
      sleep 1
      read -r w c < <(usage_of "$player" 5)
      wake[$p]+="$w " cpu[$p]+="$c "
      end_pid "$player"
      player=""
      sleep 0.5
    done
  done
  # An hour's train, endless or as a file: the peak resident size after 3 s.
  local -A hour=(
    [pulsegen-wav]="$wav --play --loop --size 3600000"
    [paplay]="paplay $work/hour.wav"
    [play-synth]="play -q -n synth 3600 square 501.14"
    [pw-play]="pw-play $work/hour.wav"
  )
  for p in "${players[@]}"; do
    ${hour[$p]} >/dev/null 2>&1 &
    player=$!
    sleep 3
    peak[$p]=$(awk '/^VmHWM:/ {print $2}' "/proc/$player/status")
    end_pid "$player"
    player=""
  done
  sound_server_stop

  printf '\n%s (sink %s), medians: %d runs, %d rounds of 5 s\n' "$server" "${spec[*]}" "$runs" "$rounds"
  printf '%-13s %10s %10s %12s %10s %14s\n' player "start ms" "stop ms" "loop wake/s" "loop CPU%" \
    "hour peak MB"
  for p in "${players[@]}"; do
    # shellcheck disable=SC2086 # the lists are blank-separated numbers
    printf '%-13s %10s %10s %12s %10s %14s\n' "$p" "$(median ${starts[$p]})" "$(median ${stops[$p]})" \
      "$(median ${wake[$p]})" "$(median ${cpu[$p]})" \
      "$(awk -v k="${peak[$p]}" 'BEGIN {printf "%.1f", k / 1024}')"
  done
}

for server in "${servers[@]}"; do
  bench_server "$server"
done
