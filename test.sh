#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test: the strict
# build (every warning an error) and the layers of src/ read from it, the
# layout of the C++ files, the Linux suite under AddressSanitizer/UBSan/
# LeakSanitizer, the batch runner's and the interruption tests under
# ThreadSanitizer, the Debian package (built, checked by lintian, installed
# into a scratch root, its manual page rendered), a short run of every fuzzer,
# and the Windows program under Wine. Past the strict build a failed stage
# does not stop the others: the run fails at the end, after a table that says
# how long each stage took.
#   ./test.sh          everything (what CI runs)
#   ./test.sh quick    the strict build, the layers, the layout and the Linux
#                      suite as built there: a developer's loop
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="${1:-full}"

# Each stage's wall time and the processor time of what it ran; other work on
# the machine shows as the gap between the two.
table=()
run_started=$(date +%s)
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
children_cpu() {  # cpu_now: user + system seconds of the finished child processes
  times >"$times_file"  # in this shell: a subshell would count its own children
  cpu_now=$(awk 'END { n = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); n += p[1] * 60 + p[2] }
                      printf "%d", n }' "$times_file")
}
print_table() {
  local total=$(($(date +%s) - run_started))
  echo
  echo "== Time by stage (wall / processor seconds; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  for row in "${table[@]}"; do echo "$row"; done
  printf '  %-34s %5d:%02d\n' "total" $((total / 60)) $((total % 60))
}
stage() {  # name, command...
  local name="$1"; shift
  echo "== $name"
  local wall0 cpu0 status=0
  wall0=$(date +%s)
  children_cpu
  cpu0=$cpu_now
  "$@" || status=$?
  children_cpu
  local wall=$(($(date +%s) - wall0)) cpu=$((cpu_now - cpu0))
  table+=("$(printf '  %-34s %5d:%02d %6ds%s' "$name" $((wall / 60)) $((wall % 60)) "$cpu" \
    "$([ "$status" -eq 0 ] || echo "  FAILED")")")
  if [ "$status" -ne 0 ]; then
    failed=1
    if [ "${keep_going:-1}" -eq 0 ]; then
      print_table
      exit "$status"
    fi
  fi
  return 0
}
failed=0

# The stages' functions chain their steps with &&: run as a stage, a function
# is not stopped by set -e.
strict_build() {
  cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORBELITUNE_STRICT=ON >/dev/null &&
    cmake --build "$here/build"
}
layers() {
  python3 "$here/scripts/check-layers.py" "$here/build" &&
    python3 "$here/tests/layers/test_check_layers.py"
}
plain_suite() { (cd "$here/build" && ctest --output-on-failure -j2 --timeout 300); }
windows() {
  "$here/scripts/test-windows.sh" &&
    python3 "$here/scripts/check-layers.py" "$here/build-win"
}

keep_going=0 stage "Dependencies" "$here/scripts/install-deps.sh"
keep_going=0 stage "Strict build" strict_build
stage "Layers of src/" layers
stage "Layout of the C++ files" "$here/scripts/check-format.sh"

if [ "$mode" = quick ]; then
  stage "Linux suite" plain_suite
  print_table
  exit "$failed"
fi

stage "Linux suite, sanitized" "$here/scripts/test-sanitizers.sh"
stage "Threads (ThreadSanitizer)" "$here/scripts/test-sanitizers.sh" --threads
stage "Debian package" "$here/scripts/test-deb.sh"
stage "Fuzzers (short runs)" "$here/fuzz/run.sh" "${FUZZ_SECONDS:-30}"
stage "Windows program under Wine" windows
print_table
exit "$failed"
