#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer and runs every test, the end-to-end ones included (they run the
# sanitized tool and the sanitized fake FFmpeg). Any sanitizer report fails the
# run, even one from a child process whose exit code a test expected to be 1.
# With --threads: ThreadSanitizer instead, on the tests where threads and the
# signal handlers meet (the batch runner's and the interruption tests), and
# only their build. With --build: the build alone (every warning an error),
# which the test command's layer check then reads.
#
#   scripts/test-sanitizers.sh [--threads] [--build] [ctest arguments...]
#
# Environment: SANITIZER_BUILD (build folder, default build-asan, or
# build-tsan with --threads), JOBS (parallel compiles and tests, default 2).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
threads=0
[ "${1:-}" = "--threads" ] && { threads=1; shift; }
build_only=0
[ "${1:-}" = "--build" ] && { build_only=1; shift; }
jobs="${JOBS:-2}"

# Reports go to files rather than to standard error: a child's report would
# otherwise be swallowed by a test that only looks at its exit code.
reports="$(mktemp -d "${TMPDIR:-/tmp}/sanitizer-reports.XXXXXX")"
trap 'rm -rf "$reports"' EXIT

if [ "$threads" -eq 1 ]; then
  build="${SANITIZER_BUILD:-$here/build-tsan}"
  # Unoptimised, as the other sanitized build: these tests wait on processes.
  # A unity build: the other build compiles each file on its own.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORBELITUNE_STRICT=ON \
        -DSORBELITUNE_UNITY_BUILD=ON \
        -DCMAKE_CXX_FLAGS="-O0 -g -fno-omit-frame-pointer -fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
        -DSORBELITUNE_TEST_FILES='/e2e_(batch_runner|interruption)_test[.]cpp$' >/dev/null
  targets=(--target e2e_tests)
  # Under ThreadSanitizer a signal waits in its runtime until the thread it
  # landed on comes back from the call it is in: a stop sent to the tool
  # alone waits there for the stand-in FFmpeg's minute. Those two tests run
  # in the sanitized suite; here the stops reach FFmpeg too.
  tests=(-R '^(BatchRunner|Interruption)[.]'
         -E '^Interruption[.](EachStopSignalEndsTheBatchCleanly|AnFFmpegThatIgnoresThePoliteStopIsKilled)$')
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"
else
  build="${SANITIZER_BUILD:-$here/build-asan}"
  # Unoptimised: the stack traces are exact and the build takes half the time
  # of -O1, while the suite's time goes to FFmpeg and to waiting, not to the
  # tool's own code. The library assertions add bounds checks to the
  # standard containers.
  flags="-O0 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
  flags+=" -D_GLIBCXX_ASSERTIONS"
  # With the sanitizers GCC 12 sees uninitialised reads inside std::regex that
  # are not there; its warnings would bury real ones.
  flags+=" -Wno-maybe-uninitialized"

  # The runtimes are linked statically: with the shared ones, GCC's UBSan runtime
  # ignores UBSAN_OPTIONS (log_path included) next to ASan's. The test
  # programs' own code leaves out UBSan, which costs the most compile time:
  # the tool and every module the unit tests call keep it.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORBELITUNE_STRICT=ON \
        -DCMAKE_CXX_FLAGS="$flags" -DSORBELITUNE_TEST_CXX_FLAGS="-fno-sanitize=undefined" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -static-libasan -static-libubsan" >/dev/null
  targets=()
  tests=()
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
  export LSAN_OPTIONS="log_path=$reports/lsan"
fi

status=0
cmake --build "$build" -j "$jobs" "${targets[@]}" || status=$?
[ "$build_only" -eq 1 ] && exit "$status"
if [ "$status" -eq 0 ]; then
  # A temporary folder of their own: whatever the tests, the tool or its
  # children leave behind in it was not released.
  mkdir "$reports/tmp"
  # Like /tmp itself: a test that runs the tool as another user reaches its
  # own files there, and the reports beside stay root's.
  chmod 711 "$reports"
  chmod 1777 "$reports/tmp"
  (cd "$build" && TMPDIR="$reports/tmp" ctest --output-on-failure -j "$jobs" --timeout 600 "${tests[@]}" "$@") || status=$?
  if [ -n "$(ls -A "$reports/tmp")" ]; then
    echo "left in the temporary folder:" >&2
    (cd "$reports/tmp" && find . -mindepth 1 | head -50) >&2
    status=1
  fi
  rm -rf "$reports/tmp"
fi

if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "---- $(basename "$report")" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
