#!/usr/bin/env bash
# Runs the tests that lean most on timing many times over, with two busy loops
# beside them (a loaded 2-core machine), and counts the failed runs; not part
# of the test command. The output of every failed run is kept in build/stress/.
#   scripts/stress-tests.sh [RUNS]     (default 100; needs ./test.sh quick first)
# Linux: the interruption and batch-runner tests. Wine: the console and
# interruption tests on a Wine console (the Windows build is made if needed).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-100}"
out="$root/build/stress"
mkdir -p "$out"

burn() { while :; do :; done; }
burn & burner1=$!
burn & burner2=$!
trap 'kill "$burner1" "$burner2" 2>/dev/null' EXIT

# repeat LABEL CTEST-ARGUMENTS...: runs ctest RUNS times and reports.
repeat() {
  local label="$1" failed=0 i
  shift
  for i in $(seq "$runs"); do
    if ! ctest "$@" --output-on-failure --timeout 300 >"$out/last.log" 2>&1; then
      failed=$((failed + 1))
      cp "$out/last.log" "$out/$label-$i.log"
      grep -E '\((Failed|Timeout|SEGFAULT|Subprocess aborted)\)' "$out/last.log" | sed "s/^/  run $i: /"
    fi
  done
  echo "$label: $failed of $runs runs failed"
}
export -f repeat
export runs out

repeat linux --test-dir "$root/build" -R '^(Interruption|BatchRunner)\.' -j2
"$root/scripts/test-windows.sh" --run bash -c \
  "repeat wine --test-dir '$root/build-winhost' -R '^wine\.(WindowsConsole|WindowsInterruption|WindowsDroppedFiles)' -j2"
