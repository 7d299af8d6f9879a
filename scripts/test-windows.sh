#!/usr/bin/env bash
# Builds the Windows program and its tests and runs them under Wine, without
# a terminal or any input (CI=true works the same):
#   1. the unit tests, Windows programs that CTest runs through Wine;
#   2. the end-to-end tests, Linux programs that drive sorbelitune.exe on
#      pipes, on pseudo-terminals and in the file-open dialog (under Xvfb),
#      and the check of the .exe's imports and resources.
#   scripts/test-windows.sh --run COMMAND...   runs COMMAND in the prepared
#   environment (Wine prefix, server and display) instead of the suites.
#   scripts/test-windows.sh --build            builds the programs and the
#   tests, and runs nothing.
# The Wine prefix lives in build-win/wine-prefix; the Wine server and the X
# server started here are stopped on the way out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-windows-deps.sh" --with-wine
SORBELITUNE_STRICT=ON "$root/scripts/build-windows.sh" all >/dev/null
# The end-to-end tests are Linux programs: they need no Wine to build.
cmake -S "$root/tests/windows/host" -B "$root/build-winhost" -G Ninja \
      -DSORBELITUNE_WINDOWS_BUILD="$root/build-win" -DSORBELITUNE_STRICT=ON >/dev/null
cmake --build "$root/build-winhost" -j2 >/dev/null
[ "${1:-}" = "--build" ] && exit 0

export WINEDEBUG=-all
export WINEPREFIX="$root/build-win/wine-prefix"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X display of our own: consoles that tests make and the dialog need one.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ -s "$work/display" ]; then
  export DISPLAY=":$(head -n1 "$work/display")"
else
  echo "Xvfb did not start: the console and dialog tests are skipped"
  unset DISPLAY
fi

# The server once, before anything else runs in the prefix and with all its
# output cut off: otherwise Wine's background services hold the first test's
# output open and every test waits for them.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
if [ ! -d "$WINEPREFIX/drive_c" ]; then wineboot -i </dev/null >/dev/null 2>&1; fi
"$root/tests/windows/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1
# LOCALAPPDATA and APPDATA come from the test's environment, not from the prefix.
for variable in LOCALAPPDATA APPDATA; do
  "$root/tests/windows/wine-run.sh" reg delete 'HKCU\Volatile Environment' /v "$variable" /f </dev/null >/dev/null 2>&1 || true
done

status=0
if [ "${1:-}" = "--run" ]; then
  shift
  "$@" || status=$?
  exit "$status"
fi
ctest --test-dir "$root/build-win" --output-on-failure -j2 --timeout 300 || status=1
ctest --test-dir "$root/build-winhost" --output-on-failure -j2 --timeout 300 || status=1
exit "$status"
