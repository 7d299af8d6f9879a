#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: build-win/sorbelitune.exe,
# one static file that needs no DLL beyond the system's own.
#   scripts/build-windows.sh            the program only
#   scripts/build-windows.sh all        the program and the Windows tests
# SORBELITUNE_WINDOWS_BUILD names another build folder (default build-win).
# Anything dated in the build (the copyright year) is the last commit's date,
# or SOURCE_DATE_EPOCH when that is set, so that one commit gives one .exe.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORBELITUNE_WINDOWS_BUILD:-$root/build-win}"
"$root/scripts/install-windows-deps.sh"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct)"
  export SOURCE_DATE_EPOCH
fi
# Configured every time: SORBELITUNE_STRICT=ON (the test command) makes
# warnings errors, and a build folder keeps no earlier choice of it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DSORBELITUNE_STRICT="${SORBELITUNE_STRICT:-OFF}" >/dev/null
if [ "${1:-}" = "all" ]; then
  cmake --build "$build" -j2
else
  cmake --build "$build" --target sorbelitune -j2
fi
echo "$build/sorbelitune.exe"
