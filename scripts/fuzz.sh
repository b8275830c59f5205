#!/usr/bin/env bash
# Builds the libFuzzer binaries with clang (build-fuzz/) and runs every fuzz
# target for a fixed time on its seed corpus, several at once. Fails when any
# target finds a crash, a leak, a slow input or an out-of-memory; the input
# and the report are kept in build-fuzz/fuzz-runs/.
#
#   bash scripts/fuzz.sh [seconds per target] [extra libFuzzer options...]
#
# TQ_FUZZ_JOBS sets how many targets run at once (default: the processors).
# New inputs a run finds go to build-fuzz/fuzz-runs/<name>/corpus, never into
# fuzz/corpus/; crashers worth keeping are copied there by hand, where every
# ordinary test run replays them.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
jobs=${TQ_FUZZ_JOBS:-$(nproc)}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_FUZZ=ON
cmake --build "$build" -j"$(nproc)"

runs="$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"

# One target: its own working corpus first (libFuzzer adds what it finds to
# the first folder), the committed seeds second. 2 GB of memory at most, and
# no single input may take 25 s.
run_target() {
  local name=$1 seconds=$2
  shift 2
  local dir="$runs/$name"
  mkdir -p "$dir/corpus"
  if ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
     "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
       -artifact_prefix="$dir/" -print_final_stats=1 "$@" "$dir/corpus" "fuzz/corpus/$name" \
       > "$dir/log.txt" 2>&1; then
    echo "fuzz: $name clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name FAILED, see $dir/log.txt:"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$dir/log.txt" | head -5
    touch "$dir/failed"
  fi
}
export -f run_target
export build runs

names=()
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [ "$name" = corpus_main ] && continue
  names+=("$name")
done

printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$@"

failed=$(find "$runs" -name failed | wc -l)
echo "fuzz: ${#names[@]} targets, $seconds s each, $failed failed"
[ "$failed" -eq 0 ]
