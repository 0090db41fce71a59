#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzzers with clang (scripts/deps.sh fuzz installs it) through the preset fuzz
# of CMakePresets.json, and runs one of them.
#   fuzz/run.sh [-o DIR] [KIND] [SECONDS [JOBS]]
#     KIND: wmf (default), bmp, gif, jpeg, png, tiff, webp, heif, mpo or metadata; default 600 seconds, 1 job
# It starts from the seeds in tests/data/KIND-corpus and keeps what it learns in
# build-fuzz/corpus-KIND. Every input that crashes, hangs or runs out of memory is written
# to tests/data/KIND-corpus (crash-*, timeout-*, oom-*), where ctest replays it from then on.
# With -o DIR, the working corpus, the logs and those inputs go to DIR/corpus-KIND,
# DIR/logs-KIND and DIR/artifacts-KIND instead, and the checkout is only read (copy a find
# into tests/data/KIND-corpus by hand to keep it replayed).
# Several runs at once: build first (DUOSCOPE_FUZZ_BUILT=1 then skips the build step).
set -euo pipefail
out=
if [[ $# -gt 1 && $1 == -o ]]; then
  out=$(mkdir -p "$2" && cd "$2" && pwd)
  shift 2
fi
kind=wmf
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
  kind=$1
  shift
fi
case $kind in wmf|bmp|gif|jpeg|png|tiff|webp|heif|mpo|metadata) ;; *) echo "unknown kind $kind (wmf, bmp, gif, jpeg, png, tiff, webp, heif, mpo, metadata)" >&2; exit 2 ;; esac
seconds=${1:-600}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DUOSCOPE_FUZZ_BUILD:-$root/build-fuzz}
seeds=$root/tests/data/$kind-corpus
work=${out:-$build}
artifacts=$seeds
[[ -n $out ]] && artifacts=$out/artifacts-$kind

if [[ -z ${DUOSCOPE_FUZZ_BUILT:-} ]]; then
  (cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
  cmake --build "$build" --target "fuzz_$kind"
fi

mkdir -p "$work/corpus-$kind" "$work/logs-$kind" "$artifacts"
# Several jobs write their output to logs-KIND/fuzz-N.log; one writes to the terminal.
parallel=()
if [ "$jobs" -gt 1 ]; then
  parallel=(-jobs="$jobs" -workers="$jobs")
fi
cd "$work/logs-$kind"
# A run of more than 10 s on one input is a hang; QGuiApplication and fontconfig keep some
# memory for good, so leak reports are off.
ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" ${parallel[@]+"${parallel[@]}"} -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$work/corpus-$kind" "$seeds"
