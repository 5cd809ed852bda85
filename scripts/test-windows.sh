#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows edition with mingw-w64 in build-windows/ and
# runs its tests under Wine: each test program once under a Chinese locale (ANSI code page 936)
# and once under an English one (1252). The Wine prefix lives in build-windows/wine-prefix and is
# made by the first test that runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The toolchain is chosen once, when the folder is first configured.
toolchain=()
[ -e build-windows/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=ON "${toolchain[@]}"
cmake --build build-windows -j"$(nproc)"
ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
