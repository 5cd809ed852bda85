#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 30), starting from its seed corpus in fuzz/corpus/<target>/. New inputs that reach new
# code are kept in build-fuzz/corpus/<target>/; crashes are written to build-fuzz/crashes/.
# Usage: bash scripts/fuzz.sh [seconds-per-target] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELVO_WERROR=ON -DQUELVO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" .cc)"); done
fi

mkdir -p build-fuzz/crashes
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  if ! build-fuzz/fuzz/"$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix=build-fuzz/crashes/"$target"- 2>build-fuzz/"$target".log; then
    echo "fuzz: $target FAILED; see build-fuzz/$target.log"
    tail -40 build-fuzz/"$target".log
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' build-fuzz/"$target".log | tail -2 || true
done
exit $status
