#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the prefix that
# scripts/test-windows.sh made (WINEPREFIX); CTest's emulator for the
# Windows build.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX is not set: run the Windows tests through scripts/test-windows.sh}"
export WINEDEBUG=-all
# Under address-space randomisation a Wine process now and then dies as it
# starts (silently with exit 0 or 1, or as CreateProcess's "Internal error"):
# about once in 900 runs of a program and its child on a busy machine, and
# never in 2000 without it (inherited by all that Wine starts from here).
# Some containers forbid the switch.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R wine "$@"
fi
exec wine "$@"
