#!/usr/bin/env bash
# Installs what is missing on a fresh Debian machine:
#   scripts/install-deps.sh              building, running and testing on Linux
#   scripts/install-deps.sh build        compiling alone (the test command starts
#                                        there and installs the rest beside it)
#   scripts/install-deps.sh everything   the Linux set, and the Windows build
#                                        with Wine to test it, in one go
set -euo pipefail
here="$(dirname "$0")"
build=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev zlib1g-dev libcurl4-openssl-dev libssl-dev
       clang-format git)
rest=(openssl ffmpeg unicode-data python3 python3-pyte ca-certificates clang-16 libclang-rt-16-dev dpkg-dev lintian
      man-db)
case "${1:-linux}" in
  build) packages=("${build[@]}") ;;
  linux) packages=("${build[@]}" "${rest[@]}") ;;
  everything) mapfile -t windows < <("$here/install-windows-deps.sh" --with-wine --list)
              packages=("${build[@]}" "${rest[@]}" "${windows[@]}") ;;
  *) echo "usage: $0 [build|everything]" >&2; exit 2 ;;
esac
exec "$here/install-packages.sh" "${packages[@]}"
