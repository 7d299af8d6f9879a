#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test: the strict
# build (every warning an error; in the full run it is the build with
# AddressSanitizer, UBSan and LeakSanitizer) and the layers of src/ read from
# it, the layout of the C++ files, the Linux suite sanitized, the batch
# runner's and the interruption tests under ThreadSanitizer, the Debian
# package (built, checked by lintian, installed into a scratch root, its
# manual page rendered), the Windows program under Wine, and a short run of
# every fuzzer.
#
# The full run keeps both processors busy with two lines of stages side by
# side: the Linux one (the strict build, the suite, threads, the package) and
# the other one (the packages the tests need, the Windows build, the Wine
# tests, the fuzzers). Each stage's output is printed whole when the stage
# ends. A failed stage does not stop the other line: the run fails at the
# end, after a table of when each stage started and how long it took.
#   ./test.sh          everything (what CI runs)
#   ./test.sh quick    the strict build (unsanitized), the layers, the layout
#                      and the Linux suite as built there: a developer's loop
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="${1:-full}"

run_started=$(date +%s)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
: >"$work/table"

# The processor time (user + system seconds) of this shell's finished
# children; each line of stages is a shell of its own and counts its own.
children_cpu() {
  local file="$work/times.$BASHPID"
  times >"$file"
  cpu_now=$(awk 'END { n = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); n += p[1] * 60 + p[2] }
                      printf "%d", n }' "$file")
}
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# stage NAME COMMAND...: runs COMMAND without input, prints its output whole
# when it ends and adds its row to the table; returns its status.
stage() {
  local name="$1"; shift
  local log="$work/log.$BASHPID"
  local start=$(($(date +%s) - run_started)) wall0 cpu0 status=0
  echo "-- $name: started at $(clock "$start")"
  wall0=$(date +%s)
  children_cpu
  cpu0=$cpu_now
  "$@" >"$log" 2>&1 </dev/null || status=$?
  children_cpu
  local wall=$(($(date +%s) - wall0)) cpu=$((cpu_now - cpu0))
  {
    flock 9
    echo "== $name"
    cat "$log"
    printf '%06d  %-36s %8s %8s %7ds%s\n' "$start" "$name" "$(clock "$start")" "$(clock "$wall")" "$cpu" \
      "$([ "$status" -eq 0 ] || echo "  FAILED")" >>"$work/table"
  } 9>>"$work/lock"
  rm -f "$log"
  return "$status"
}
finish() {
  local total=$(($(date +%s) - run_started))
  echo
  echo "== Time by stage (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '  %-36s %8s %8s %8s\n' "" "started" "wall" "processor"
  sort -n "$work/table" | cut -c7-
  printf '  %-36s %8s %8s\n' "total" "" "$(clock "$total")"
  if grep -q 'FAILED$' "$work/table"; then exit 1; fi
  exit 0
}

# The stages' functions chain their steps with &&: run as a stage, a function
# is not stopped by set -e.
plain_build() {
  cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORBELITUNE_STRICT=ON >/dev/null &&
    cmake --build "$here/build"
}
layers() {  # the build to read
  python3 "$here/scripts/check-layers.py" "$1" &&
    python3 "$here/tests/layers/test_check_layers.py"
}
plain_suite() { (cd "$here/build" && ctest --output-on-failure -j2 --timeout 300); }
windows_build() {
  "$here/scripts/test-windows.sh" --build &&
    python3 "$here/scripts/check-layers.py" "$here/build-win"
}

if [ "$mode" = quick ]; then
  stage "Dependencies" "$here/scripts/install-deps.sh" || finish
  stage "Strict build" plain_build || finish
  stage "Layers of src/" layers "$here/build" || true
  stage "Layout of the C++ files" "$here/scripts/check-format.sh" || true
  stage "Linux suite" plain_suite || true
  finish
fi

stage "Dependencies for building" "$here/scripts/install-deps.sh" build || finish
# The other line: the rest of the packages (FFmpeg, clang, lintian, MinGW,
# Wine...), which mostly wait on the network and the disk, then the Windows
# build beside the strict one, then the Wine tests, which wait on Wine more
# than they compute, beside the Linux suite; the fuzz targets build at a
# lower priority on what is left, and run at the same priority as the rest:
# a fuzzer's run is a fixed time, and starved it would try far fewer inputs.
(
  if stage "Dependencies for testing" "$here/scripts/install-deps.sh" everything; then
    echo ok >"$work/installed"
  else
    echo failed >"$work/installed"
    exit 1
  fi
  stage "Windows build (and its layers)" windows_build || true
  stage "Windows program under Wine" "$here/scripts/test-windows.sh" &
  stage "Fuzz targets, built" "$here/fuzz/run.sh" --build &&
    stage "Fuzzers (short runs)" env FUZZ_NICE=0 "$here/fuzz/run.sh" "${FUZZ_SECONDS:-30}" || true
  wait
) &
other_line=$!
# A shell of its own, so that its stages count only their own processor time.
(
  built=0
  stage "Strict build, sanitized" "$here/scripts/test-sanitizers.sh" --build && built=1
  # The suite needs FFmpeg and the rest: the other line says when they are in.
  until [ -s "$work/installed" ]; do sleep 1; done
  if [ "$built" -eq 1 ] && [ "$(cat "$work/installed")" = ok ]; then
    stage "Layers of src/" layers "$here/build-asan" || true
    stage "Layout of the C++ files" "$here/scripts/check-format.sh" || true
    stage "Linux suite, sanitized" "$here/scripts/test-sanitizers.sh" || true
    stage "Threads (ThreadSanitizer)" "$here/scripts/test-sanitizers.sh" --threads || true
    stage "Debian package" "$here/scripts/test-deb.sh" || true
  fi
) || true
wait "$other_line" || true
finish
