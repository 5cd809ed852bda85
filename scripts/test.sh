#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test
# headless: the Linux edition in build/, then the Windows edition in build-windows/ under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The Windows edition, cross-built and tested under Wine.
bash scripts/test-windows.sh
