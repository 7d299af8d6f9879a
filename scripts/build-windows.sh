#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: build-win/sorbelitune.exe,
# one static file that needs no DLL beyond the system's own.
#   scripts/build-windows.sh            the program only
#   scripts/build-windows.sh all        the program and the Windows tests
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-win"
"$root/scripts/install-windows-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [ "${1:-}" = "all" ]; then
  cmake --build "$build" -j2
else
  cmake --build "$build" --target sorbelitune -j2
fi
echo "$build/sorbelitune.exe"
