#!/usr/bin/env bash
# Installs what running needs and is missing, builds the program alone and opens its window.
# Warnings do not fail this build, so that a newer compiler than the one the code is checked with
# still builds it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=OFF \
  -DQUELVO_BUILD_TESTS=OFF -DQUELVO_BUILD_BENCH=OFF
cmake --build build-run -j"$(nproc)" --target quelvo
exec ./build-run/src/app/quelvo
