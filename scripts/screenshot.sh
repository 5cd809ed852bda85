#!/usr/bin/env bash
# Takes the picture of the window that the README shows: builds the window's tests, runs the one
# that draws the window offscreen with a resolved block, and copies its picture to
# docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=ON
cmake --build build -j"$(nproc)" --target main_window_qtest
ctest --test-dir build --output-on-failure -R '^main_window_qtest\.screenshot$'
mkdir -p docs
cp build/tests/app/screenshot.png docs/screenshot.png
echo "screenshot: wrote docs/screenshot.png"
