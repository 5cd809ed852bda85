#!/usr/bin/env bash
# Builds the benchmarks of both editions in Release mode, runs each of them and their peers in one
# run, and writes the performance report bench/README.md:
# - the Linux edition's Google Benchmark programs (build-bench/), with curl and Python's json as
#   peers;
# - the Windows edition under Wine (build-windows-bench/, its Wine prefixes inside it): the media
#   fetch to a file against curl -o, the window's start against a minimal Win32 window, and the
#   size and imports of dist/Quelvo.exe (scripts/build-exe.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

bash scripts/install-deps.sh test
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The benchmarks link the tests' loopback servers, so the tests are configured but not built.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELVO_BUILD_TESTS=ON \
  "${launcher[@]}"
cmake --build build-bench --target benchmarks -j"$(nproc)"
# The toolchain is chosen once, when the folder is first configured.
toolchain=()
[ -e build-windows-bench/CMakeCache.txt ] ||
  toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
cmake -S . -B build-windows-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELVO_BUILD_TESTS=OFF \
  "${toolchain[@]}" "${launcher[@]}"
cmake --build build-windows-bench --target windows_benchmarks -j"$(nproc)"
# Its own status says whether the file keeps within its limits; the report shows either way.
exe_status=0
bash scripts/build-exe.sh >build-windows-bench/build-exe.txt 2>&1 || exe_status=$?

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
echo "$started" >"$results/started"
cp build-windows-bench/build-exe.txt "$results/windows_exe.txt"
echo "status $exe_status" >>"$results/windows_exe.txt"
x86_64-w64-mingw32-objdump -p dist/Quelvo.exe | sed -n 's/^\s*DLL Name: //p' \
  >"$results/windows_exe_imports.txt" || true

for program in build-bench/bench/*_bench; do
  name=$(basename "$program")
  echo "bench: $name"
  case "$name" in
    json_document_bench)
      "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json
      # Ours and Python's json.loads on the same bytes, back to back.
      python3 bench/json_peer.py --bench="$program" | tee "$results/json_peer.txt"
      ;;
    resolve_bench)
      # Two figures a few per cent apart are compared: medians of interleaved repetitions.
      "$program" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json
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

# A failure under Wine leaves its figures out of the report, which says so, and fails the run.
wine_status=0
echo "bench: the Windows edition's media fetch under Wine"
bash bench/windows/run_media_fetch.sh --prefix build-windows-bench/wine-prefix \
  build-windows-bench/bench/windows/media_fetch_timing.exe 5 \
  >"$results/windows_media_fetch.json" || wine_status=1
echo "bench: the Windows edition's window start under Wine"
# A prefix of its own: the display settings are made with the prefix.
bash scripts/wine-run.sh --prefix build-windows-bench/wine-prefix-display --display \
  build-windows-bench/bench/app_windows/window_startup.exe \
  | tee "$results/windows_window_startup.txt" || wine_status=1

python3 bench/report.py "$results" bench/README.md
echo "bench: wrote bench/README.md in $(($(date +%s) - started)) s"
exit $wine_status
