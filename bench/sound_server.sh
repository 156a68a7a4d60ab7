#!/usr/bin/env bash
# pulsegen beside the peers that play a file (paplay, pacat, pw-play on
# PipeWire) through real sound servers: a private PulseAudio (s16le stereo
# 44100 Hz null sink) and a private PipeWire (its 48 kHz graph), each from
# tests/support/sound_server.sh; pulsegen is the window program on a
# private Xvfb, clicked with xdotool. Every figure is of the player's
# process, measured from outside, so it holds whatever sound layer the
# program has. For each server:
#   - wake-ups a second (context switches of all its threads) and CPU while
#     idle (pulsegen only: the peers have no idle) and while playing a loop
#     of the defaults (the peers: a 30 s file of them), medians of ROUNDS
#     interleaved 5 s windows;
#   - Start -> first sample and Stop -> silence at the sink's monitor
#     (bench/monitor_timing.py: samples dated on the sample clock), medians
#     of RUNS interleaved runs; a peer's Start includes its process start,
#     its Stop is SIGINT;
#   - pulsegen's loop box unticked while a loop of a 300 ms and of a
#     1000 ms image plays: untick -> silence at the monitor, medians of RUNS
#     runs (the pass being heard plays on to the image's end: at most the
#     image's length, plus the output's latency);
#   - a big image (PULSEGEN_BENCH_BIG_S seconds, default 1000: 44.1 MB):
#     Start -> first sample and the peak resident size (pulsegen's beside
#     its idle size), one run;
#   - ratios to the best peer.
# Processes are ended by the PIDs this script started, never by name.
# Usage: bench/sound_server.sh [BUILD_DIR] [RUNS] [ROUNDS] [SERVER...]
#        (defaults: build, 7, 3, pulseaudio pipewire)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
servers=("$@")
((${#servers[@]})) || servers=(pulseaudio pipewire)
source tests/e2e/xvfb.sh
source tests/support/sound_server.sh
work=$(mktemp -d)
start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
pid=""
player=""
end_pid() { # PID: ends a process this script started, and reaps it
  [[ -n "$1" ]] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
trap 'end_pid "$player"; end_pid "$pid"; sound_server_stop; rm -rf "'"$work"'"; '"$xvfb_cleanup" EXIT

wav=$build/src/cli/pulsegen-wav
"$wav" --size 30000 -o "$work/loop.wav" 2>/dev/null
# The big image: PULSEGEN_BENCH_BIG_S seconds (default 1000, 44.1 MB; 7000
# is 309 MB).
big_s=${PULSEGEN_BENCH_BIG_S:-1000}
"$wav" --size $((big_s * 1000)) -o "$work/big.wav" 2>/dev/null

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

# "WAKEUPS CPU%" of PID over SECONDS.
usage_of() { # PID SECONDS
  local before after cpu0 cpu1
  switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'; }
  cputicks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
  before=$(switches "$1")
  cpu0=$(cputicks "$1")
  sleep "$2"
  after=$(switches "$1")
  cpu1=$(cputicks "$1")
  awk -v s="$((after - before))" -v c="$((cpu1 - cpu0))" -v t="$2" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%.1f %.2f\n", s / t, 100 * c / hz / t}'
}

kib() { awk -v k="$2:" '$1 == k {print $2}' /proc/"$1"/status; }

# The window program, its controls in root coordinates.
start_pulsegen() {
  "$build/src/gui/pulsegen" >"$work/program.log" 2>&1 &
  pid=$!
  local window x y
  window=$(find_main_window)
  [[ -n "$window" ]] || {
    echo "no window" >&2
    exit 1
  }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y
  at() { echo "$((x + $1)),$((y + $2))"; }
  start_at=$(at 45 110) stop_at=$(at 105 110) loop_at=$(at 208 80) size_at=$(at 225 60)
}
click_at() { xdotool mousemove "${1%,*}" "${1#*,}" click 1; }
set_size() {
  click_at "$size_at"
  xdotool key ctrl+a
  xdotool type "$1"
}

# Plays with PLAYER (pulsegen or a peer's command with @FILE@) until ended;
# sets player (a peer's PID) or leaves pulsegen playing.
play() { # PLAYER FILE
  if [[ $1 == pulsegen ]]; then
    click_at "$start_at"
  else
    ${1//@FILE@/$2} >/dev/null 2>&1 &
    player=$!
  fi
}
unplay() { # PLAYER
  if [[ $1 == pulsegen ]]; then click_at "$stop_at"; else
    end_pid "$player"
    player=""
  fi
}

bench_server() { # SERVER
  local server=$1 spec peers p i n
  # PipeWire's null sink runs at its graph's 48 kHz in float32 anyway.
  if [[ $server == pulseaudio ]]; then sound_server_start "$server" "$work/$server" "s16le 2 44100"; else
    sound_server_start "$server" "$work/$server"
  fi
  read -ra spec < <(sound_server_sink_spec)
  peers=("paplay @FILE@" "pacat @FILE@")
  [[ $server != pipewire ]] || peers+=("pw-play @FILE@")
  local players=(pulsegen "${peers[@]}")
  declare -A wake cpu starts stops mem big_starts
  start_pulsegen
  sleep 2 # past the start-up and the output's idle pause
  local idle_rss
  idle_rss=$(kib "$pid" VmRSS)
  for ((i = 0; i < rounds; i++)); do
    read -r w c < <(usage_of "$pid" 5)
    wake[idle]+="$w " cpu[idle]+="$c "
  done
  click_at "$loop_at" # looped from now on
  for ((i = 0; i < rounds; i++)); do
    for p in "${players[@]}"; do
      play "$p" "$work/loop.wav"
      sleep 1
      read -r w c < <(usage_of "${player:-$pid}" 5)
      wake[$p]+="$w " cpu[$p]+="$c "
      unplay "$p"
      sleep 0.5
    done
  done
  for ((i = 0; i < runs; i++)); do
    for p in "${players[@]}"; do
      sleep 1.2 # idle again (a corked or paused output)
      if [[ $p == pulsegen ]]; then
        read -r s t _ < <(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" "click:$start_at" \
          "click:$stop_at")
      else
        read -r s t _ < <(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" \
          "spawn:${p//@FILE@/$work/loop.wav}" signal:INT)
      fi
      starts[$p]+="$s " stops[$p]+="$t "
    done
  done
  # The loop box unticked while the loop plays (it is ticked here).
  declare -A tails
  for size in 300 1000; do
    set_size $size
    for ((i = 0; i < runs; i++)); do
      sleep 1.2 # idle again
      read -r s t _ < <(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" "click:$start_at" \
        "click:$loop_at" 1500)
      tails[$size]+="$t "
      sleep 1.2            # the run hands back once its sound has ended
      click_at "$loop_at" # ticked again
    done
  done
  click_at "$loop_at"
  # A big image: Start -> first sample and the peak resident size, once
  # each (the window program's image is built anew at each Start).
  set_size $((big_s * 1000))
  for p in "${players[@]}"; do
    sleep 1.2
    if [[ $p == pulsegen ]]; then
      read -r s t k < <(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" "click:$start_at" \
        "click:$stop_at" 3000)
      k=$(kib "$pid" VmHWM)
    else
      read -r s t k < <(bench/monitor_timing.py "$SOUND_SINK" "${spec[@]}" \
        "spawn:${p//@FILE@/$work/big.wav}" signal:INT 3000)
    fi
    big_starts[$p]=$s mem[$p]=$k
  done
  end_pid "$pid"
  pid=""
  sound_server_stop

  # The table: medians, and pulsegen's ratio to the best peer.
  local best_w="" best_c="" best_s="" best_t="" best_m="" best_b="" m_w m_c m_s m_t
  printf '\n%s (sink %s), medians: %d runs, %d rounds of 5 s\n' "$server" "${spec[*]}" "$runs" "$rounds"
  printf '%-10s %11s %9s %12s %9s %10s %10s %12s %12s\n' player "idle wake/s" "idle CPU%" \
    "loop wake/s" "loop CPU%" "start ms" "stop ms" "big start ms" "big peak MB"
  for p in "${players[@]}"; do
    # shellcheck disable=SC2086 # the lists are blank-separated numbers
    m_w=$(median ${wake[$p]}) m_c=$(median ${cpu[$p]}) m_s=$(median ${starts[$p]}) m_t=$(median ${stops[$p]})
    local idle_w=- idle_c=-
    if [[ $p == pulsegen ]]; then
      # shellcheck disable=SC2086
      idle_w=$(median ${wake[idle]}) idle_c=$(median ${cpu[idle]})
      pg=("$m_w" "$m_c" "$m_s" "$m_t")
    else
      best_w=$(median_min "$best_w" "$m_w") best_c=$(median_min "$best_c" "$m_c")
      best_s=$(median_min "$best_s" "$m_s") best_t=$(median_min "$best_t" "$m_t")
      best_m=$(median_min "$best_m" "${mem[$p]}")
      best_b=$(median_min "$best_b" "${big_starts[$p]}")
    fi
    printf '%-10s %11s %9s %12s %9s %10s %10s %12s %12s\n' "${p%% *}" "$idle_w" "$idle_c" "$m_w" "$m_c" \
      "$m_s" "$m_t" "${big_starts[$p]}" "$(awk -v k="${mem[$p]}" 'BEGIN {printf "%.1f", k / 1024}')"
  done
  printf '%-10s %11s %9s %12s %9s %10s %10s %12s %12s\n' "ratio" "" "" "$(ratio "${pg[0]}" "$best_w")" \
    "$(ratio "${pg[1]}" "$best_c")" "$(ratio "${pg[2]}" "$best_s")" "$(ratio "${pg[3]}" "$best_t")" \
    "$(ratio "${big_starts[pulsegen]}" "$best_b")" "$(ratio "${mem[pulsegen]}" "$best_m")"
  printf 'pulsegen - best peer: start %+.1f ms, stop %+.1f ms\n' \
    "$(awk -v a="${pg[2]}" -v b="$best_s" 'BEGIN {print a - b}')" "$(awk -v a="${pg[3]}" -v b="$best_t" 'BEGIN {print a - b}')"
  printf 'pulsegen idle resident %.1f MB; peak with the %d s image (%.1f MB) %.1f MB = idle + %.2f x image\n' \
    "$(awk -v k="$idle_rss" 'BEGIN {print k / 1024}')" "$big_s" "$(awk -v s="$big_s" 'BEGIN {print s * 0.0441}')" \
    "$(awk -v k="${mem[pulsegen]}" 'BEGIN {print k / 1024}')" \
    "$(awk -v p="${mem[pulsegen]}" -v i="$idle_rss" -v s="$big_s" 'BEGIN {print (p - i) * 1024 / (s * 44100)}')"
  # shellcheck disable=SC2086
  printf 'pulsegen untick -> silence: %s ms with a 300 ms image, %s ms with a 1000 ms image\n' \
    "$(median ${tails[300]})" "$(median ${tails[1000]})"
  printf '(ratio: pulsegen / the best peer; a ratio of a figure near 0 says little)\n'
}
median_min() { if [[ -z "$1" ]]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN {print (b < a) ? b : a}'; fi; }

for server in "${servers[@]}"; do
  bench_server "$server"
done
