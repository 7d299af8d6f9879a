#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian machine.
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" \
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev zlib1g-dev libcurl4-openssl-dev \
  libssl-dev openssl ffmpeg unicode-data python3 python3-pyte ca-certificates clang-16 libclang-rt-16-dev clang-format git \
  dpkg-dev lintian man-db
