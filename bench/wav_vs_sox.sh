#!/usr/bin/env bash
# Writing the one-hour image (3,600,000 ms at 44100 Hz, 500 Hz: 158,760,046
# bytes) with pulsegen-wav, against dd writing the same number of bytes and
# sox writing the same square wave, into the same directory. Each figure is
# the median wall time of RUNS runs; the ratios are printed at the end.
#
# pulsegen-wav syncs a named file before it gives it its name (a power cut
# leaves the old file or the whole new one), so the reference is dd with
# conv=fsync: the same bytes, equally durable, at the speed of the disk.
# pulsegen-wav and dd writing through a descriptor the shell opened (not
# synced), and sox (which does not sync), are shown beside it. A C++
# program's cold start costs about 6 ms more than a C program's (loading
# libstdc++), which falls on pulsegen-wav alone.
#
# Before every run the output is removed and, when this user may, the page
# cache is dropped (sync; echo 3 >/proc/sys/vm/drop_caches), so each run
# starts cold; the script says whether it could. At the end the peak
# resident memory of pulsegen-wav is measured on the largest image
# (2,147,483,635 bytes, written to the same directory) with GNU time.
#
# Usage: bench/wav_vs_sox.sh [PULSEGEN_WAV] [RUNS]
#   PULSEGEN_WAV  default: build/src/cli/pulsegen-wav in this repository
#                 (a Release or RelWithDebInfo build)
#   RUNS          default 5
#   WAV_BENCH_DIR where the files go (default: a new directory under /tmp)
#   WAV_BENCH_LARGEST=0 skips the 2 GiB memory measurement
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps --test

bin=${1:-build/src/cli/pulsegen-wav}
runs=${2:-5}
[[ -x $bin ]] || { echo "no pulsegen-wav at $bin (build it first)" >&2; exit 1; }

dir=$(mktemp -d "${WAV_BENCH_DIR:-/tmp}/wav-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
out=$dir/out.wav
bytes=158760046

cold="no (not permitted: runs start with a warm cache)"
if sync && (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then cold="yes"; fi

drop_caches() {
  sync
  [[ $cold == yes ]] && echo 3 >/proc/sys/vm/drop_caches
  return 0
}

# Wall time of one run of the command, in milliseconds, from a cold cache;
# the output is removed first so every run creates it afresh.
time_ms() {
  local start end
  rm -f "$out"
  drop_caches
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# The commands take turns, run after run, so a busy moment of the machine
# falls on all of them alike.
declare -a t_ours t_ours_plain t_dd_sync t_dd_plain t_sox
for ((i = 0; i < runs; i++)); do
  t_ours+=("$(time_ms "$bin" --size 3600000 --rate 44100 -o "$out")")
  our_bytes=$(stat -c %s "$out")
  t_dd_sync+=("$(time_ms dd if=/dev/zero of="$out" bs=1M count="$bytes" iflag=count_bytes conv=fsync)")
  dd_bytes=$(stat -c %s "$out")
  # Through a descriptor the shell opened: written in place, not synced.
  t_ours_plain+=("$(time_ms sh -c '"$0" --size 3600000 --rate 44100 >"$1"' "$bin" "$out")")
  t_dd_plain+=("$(time_ms sh -c 'dd if=/dev/zero bs=1M count="$0" iflag=count_bytes >"$1"' \
    "$bytes" "$out")")
  t_sox+=("$(time_ms sox -n -r 44100 -b 8 -e unsigned-integer -c 1 -D "$out" \
    synth 3600 square 500 0 0 50)")
  sox_bytes=$(stat -c %s "$out")
done
rm -f "$out"
ours=$(median "${t_ours[@]}")
ours_plain=$(median "${t_ours_plain[@]}")
dd_sync=$(median "${t_dd_sync[@]}")
dd_plain=$(median "${t_dd_plain[@]}")
sox_ms=$(median "${t_sox[@]}")

echo "directory: $dir ($(stat -f -c %T "$dir")); cold cache before each run: $cold"
echo "runs in ms: pulsegen-wav -o ${t_ours[*]}; dd conv=fsync ${t_dd_sync[*]}"
echo "median of $runs runs, wall time:"
printf '  %-30s %7d ms  (%d bytes)\n' "pulsegen-wav -o FILE (synced)" "$ours" "$our_bytes" \
  "dd bs=1M conv=fsync" "$dd_sync" "$dd_bytes" "pulsegen-wav >FILE (no sync)" "$ours_plain" \
  "$our_bytes" "dd bs=1M >FILE (no sync)" "$dd_plain" "$dd_bytes" "sox (no sync)" "$sox_ms" "$sox_bytes"
awk -v a="$ours" -v d="$dd_sync" -v q="$ours_plain" -v p="$dd_plain" -v s="$sox_ms" 'BEGIN {
  if (a < 1) a = 1
  if (q < 1) q = 1
  printf "pulsegen-wav -o / dd conv=fsync = %.2f (target at most 1.2)\n", a / (d > 0 ? d : 1)
  printf "pulsegen-wav > / dd, no sync    = %.2f\n", q / (p > 0 ? p : 1)
  printf "sox / pulsegen-wav -o           = %.1f\n", s / a
}'

if [[ ${WAV_BENCH_LARGEST:-1} != 0 ]]; then
  drop_caches
  kib=$(/usr/bin/time -f %M "$bin" --size 48695773 --rate 44100 -o "$out" 2>&1 >/dev/null | tail -1)
  largest=$(stat -c %s "$out")
  rm -f "$out"
  awk -v k="$kib" -v b="$largest" \
    'BEGIN { printf "peak resident memory writing %d bytes: %.1f MiB (limit 16 MiB)\n", b, k / 1024 }'
fi
