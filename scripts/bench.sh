#!/usr/bin/env bash
# Builds the benchmarks in Release mode, runs each of them and their peers in one run, and
# writes the performance report bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELVO_BUILD_TESTS=ON
cmake --build build-bench -j"$(nproc)"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for program in build-bench/bench/*_bench; do
  name=$(basename "$program")
  echo "bench: $name"
  case "$name" in
    json_document_bench)
      "$program" --write-answers="$results" --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json
      python3 bench/json_peer.py "$results" | tee "$results/json_peer.txt"
      ;;
    startup_bench)
      # The window on a real X server when there is one to start, offscreen otherwise.
      if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a env QT_QPA_PLATFORM=xcb "$program" --benchmark_out="$results/$name.json" \
          --benchmark_out_format=json
      else
        QT_QPA_PLATFORM=offscreen "$program" --benchmark_out="$results/$name.json" \
          --benchmark_out_format=json
      fi
      ;;
    *)
      "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json
      ;;
  esac
done
python3 bench/report.py "$results" bench/README.md
echo "bench: wrote bench/README.md"
