#!/usr/bin/env bash
# Installs what cross-building the Windows program needs on Debian, and with
# --with-wine what running it and its tests under Wine needs too. --list
# prints the packages instead.
set -euo pipefail
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev googletest python3
          librsvg2-bin icoutils git)
if [ "${1:-}" = "--with-wine" ]; then
  packages+=(g++ libgtest-dev wine64 wine xvfb xdotool openssl)
  shift
fi
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
