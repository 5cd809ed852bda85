#!/usr/bin/env bash
# Installs the Debian 12 packages that Quelvo needs, for one of two uses:
#   install-deps.sh run    building and running the program
#   install-deps.sh test   that, and testing, benchmarking and fuzzing it (the default)
# Safe to run again: packages already present are left alone. Runs as root, or through sudo.
set -euo pipefail

use=${1:-test}

# Building and running the program.
run_packages=(
  # Build tools.
  build-essential cmake ninja-build pkg-config
  # Core libraries.
  libcurl4-openssl-dev libpcre2-dev nlohmann-json3-dev
  # Window, clipboard and sound.
  qt6-base-dev qt6-multimedia-dev libgl-dev fonts-wqy-microhei
)

# Testing, benchmarking and fuzzing, on top of the above.
test_packages=(
  # Formatting.
  clang-format
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl
  curl tinyproxy-bin xvfb xauth xclip python3
  # Fuzzing and sanitizers.
  clang libclang-rt-14-dev
)

case "$use" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages for $use are present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing ${missing[*]}; run this script as root or install sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
