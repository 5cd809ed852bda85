#!/usr/bin/env bash
# Builds dist/Quelvo.exe, the Windows edition as one file: cross-built with mingw-w64, linked
# statically, stripped. It needs nothing beside it but DLLs that every Windows installation has,
# starts from any folder and saves beside itself.
#   scripts/build-exe.sh [build folder, default build-windows-release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows-release}
triple=x86_64-w64-mingw32
size_limit=$((4 * 1024 * 1024))
# The DLLs that the program may import: parts of Windows itself, present on every installation.
system_dlls="kernel32 user32 gdi32 comctl32 comdlg32 winmm advapi32 shell32 shlwapi ole32
oleaut32 uxtheme version msvcrt ntdll winhttp wininet ws2_32 crypt32 bcrypt secur32 iphlpapi
dnsapi userenv"

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DQUELVO_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$build" --target help | grep -q '^quelvo_windows:'; then
  echo "build-exe: the program is not part of this build yet: the Windows edition still leaves" \
    "out the resolvers or the download (QUELVO_WINDOWS_PENDING in CMakeLists.txt)" >&2
  exit 1
fi
cmake --build "$build" --target quelvo_windows -j2

mkdir -p dist
"$triple-strip" -o dist/Quelvo.exe "$build/src/app_windows/Quelvo.exe"

status=0
imports=$("$triple-objdump" -p dist/Quelvo.exe | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
for dll in $imports; do
  name=${dll%.dll}
  if ! grep -qw -- "$name" <<<"$system_dlls"; then
    echo "build-exe: dist/Quelvo.exe imports $dll, which is not part of Windows" >&2
    status=1
  fi
done
size=$(stat -c %s dist/Quelvo.exe)
if [ "$size" -gt "$size_limit" ]; then
  echo "build-exe: dist/Quelvo.exe is $size bytes, more than $size_limit" >&2
  status=1
fi
echo "dist/Quelvo.exe: $size bytes; imports: $(tr '\n' ' ' <<<"$imports")"
exit $status
