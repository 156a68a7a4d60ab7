#!/usr/bin/env bash
# Peak memory of playing a large image, as a user meets it: the real window
# program under a private Xvfb and a private PulseAudio, size 7000000 ms at
# 44100 Hz typed into the field (308.7 MB of samples), Start clicked. The
# image plays in place while it is built: no copy. Prints the idle baseline
# (VmRSS before the click), the peak (VmHWM) once the image is built, and
# (peak - baseline) / image bytes.
# Usage: bench/load_memory.sh [BUILD_DIR] [SIZE_MS]   (defaults: build, 7000000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
size=${2:-7000000}
source tests/e2e/xvfb.sh
source tests/support/sound_server.sh
start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
pid=""
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi; sound_server_stop; '"$xvfb_cleanup" EXIT
sound_server_start pulseaudio "$runtime/server"

kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

XDG_RUNTIME_DIR=$runtime "$build/src/gui/pulsegen" >/dev/null 2>&1 &
pid=$!
window=$(find_main_window)
xdotool mousemove --window "$window" 225 60 click 1 key ctrl+a type "$size"
sleep 1
baseline=$(kb "$pid" VmRSS)
xdotool mousemove --window "$window" 45 110 click 1
# Built while it plays: the resident size grows by the image and stays.
image_kb=$(bc <<<"($size * 44100 / 1000 + 46) / 1024")
for ((i = 0; i < 600; i++)); do
  sleep 0.1
  rss=$(kb "$pid" VmRSS)
  ((rss >= baseline + image_kb)) && break
done
sleep 1
rss=$(kb "$pid" VmRSS)
peak=$(kb "$pid" VmHWM)
printf 'image %d kB, idle baseline %d kB, peak %d kB, settled %d kB\n' "$image_kb" "$baseline" \
  "$peak" "$rss"
printf '(peak - baseline) / image = %.2f   (target <= 1.05)\n' \
  "$(bc -l <<<"($peak - $baseline) / $image_kb")"
rm -rf "$runtime"
