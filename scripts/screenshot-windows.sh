#!/usr/bin/env bash
# Refreshes docs/screenshot-windows.png: builds the Windows edition's window tests, lets the run
# at 100 % draw the window under Wine (into the build folder) and turns its picture into a PNG.
#   scripts/screenshot-windows.sh [build folder, default build-windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target app_windows_tests -j2
picture="$PWD/$build/tests/app_windows/window-zh.bmp"
rm -f "$picture"
LANG=zh_CN.UTF-8 QUELVO_EXPECTED_DPI=96 QUELVO_WINDOW_PICTURE="$picture" \
  bash scripts/wine-run.sh --prefix "$build/wine-prefix-window-zh" --display --dpi 96 \
  "$build/tests/app_windows/app_windows_tests.exe" --gtest_filter='*SavesAPictureOfTheWindow'
mkdir -p docs
python3 scripts/bmp_to_png.py "$picture" docs/screenshot-windows.png
echo "docs/screenshot-windows.png"
