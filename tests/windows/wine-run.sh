#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the prefix that
# scripts/test-windows.sh made (WINEPREFIX); CTest's emulator for the
# Windows build.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX is not set: run the Windows tests through scripts/test-windows.sh}"
export WINEDEBUG=-all
exec wine "$@"
