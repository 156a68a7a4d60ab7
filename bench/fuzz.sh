#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and
# runs each for SECONDS from its seed corpus (tests/fuzz/corpus/<name>/, left
# as it is: new inputs go to a scratch folder). Prints each target's
# executions and findings; a finding is saved under build-fuzz/findings/ and
# makes the exit status 1.
# Usage: bench/fuzz.sh [SECONDS] [TARGET...]   (defaults: 60, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]} > 0)) || targets=(train sound_load wav_options)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DPULSEGEN_FUZZ=ON -DBUILD_TESTING=OFF \
  >/dev/null
ninja -C build-fuzz "${targets[@]/#/fuzz_}" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/findings
status=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  set +e
  "build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" "$scratch/$target" \
    "tests/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1
  rc=$?
  set -e
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$scratch/$target.log")
  findings=$(grep -c '^artifact_prefix\|Test unit written to' "$scratch/$target.log" || true)
  printf '%-12s %12s executions in %s s, %s findings\n' "$target" "${runs:-?}" "$seconds" \
    "$findings"
  if ((rc != 0 || findings > 0)); then
    status=1
    grep -v '^ALSA\|^AL lib' "$scratch/$target.log" | tail -40
  fi
done
exit $status
