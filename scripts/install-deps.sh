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
  # The Windows edition: the cross compiler, Wine to run its tests, and the glibc locales that
  # give Wine its Chinese and English ANSI code pages.
  g++-mingw-w64-x86-64-posix wine wine64 locales
)

# zh_CN.UTF-8 makes Wine's ANSI code page 936, en_US.UTF-8 makes it 1252; the Windows tests run
# under both. They are added to /etc/locale.gen too, so that a later locale-gen keeps them.
case "$use" in
  run)
    packages=("${run_packages[@]}")
    locales_needed=()
    ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    locales_needed=(zh_CN.UTF-8 en_US.UTF-8)
    ;;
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

locale_present() { [ "$(LC_ALL=$1 locale charmap 2>/dev/null)" = "UTF-8" ]; }
missing_locales=()
for l in "${locales_needed[@]}"; do
  locale_present "$l" || missing_locales+=("$l")
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages and ${#locales_needed[@]} locales for $use are present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing ${missing[*]} ${missing_locales[*]}; run this script as root or" \
    "install sudo" >&2
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for l in "${missing_locales[@]}"; do
  echo "install-deps: generating the locale $l"
  if grep -q "^# *$l UTF-8" /etc/locale.gen; then
    "${as_root[@]}" sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
  elif ! grep -q "^$l UTF-8" /etc/locale.gen; then
    echo "$l UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  # Adds this one locale to the archive; the others stay as they are.
  "${as_root[@]}" localedef -i "${l%%.*}" -f UTF-8 "$l"
done
