#!/usr/bin/env bash
# Builds the metafile fuzzer with clang and runs it.
#   fuzz/run.sh [SECONDS [JOBS]]     (default 600 seconds, 1 job)
# It starts from the seeds in tests/data/wmf-corpus and keeps what it learns in
# build-fuzz/corpus. Every input that crashes, hangs or runs out of memory is written to
# tests/data/wmf-corpus (crash-*, timeout-*, oom-*), where ctest replays it from then on.
set -euo pipefail
seconds=${1:-600}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DUOSCOPE_FUZZ_BUILD:-$root/build-fuzz}
seeds=$root/tests/data/wmf-corpus

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUOSCOPE_FUZZ=ON -DDUOSCOPE_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_wmf

mkdir -p "$build/corpus" "$build/logs"
# Several jobs write their output to build-fuzz/logs/fuzz-N.log; one writes to the terminal.
parallel=()
if [ "$jobs" -gt 1 ]; then
  parallel=(-jobs="$jobs" -workers="$jobs")
fi
cd "$build/logs"
# A run of more than 10 s on one input is a hang; QGuiApplication and fontconfig keep some
# memory for good, so leak reports are off.
ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/fuzz_wmf" -max_total_time="$seconds" ${parallel[@]+"${parallel[@]}"} -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$seeds/" \
  "$build/corpus" "$seeds"
