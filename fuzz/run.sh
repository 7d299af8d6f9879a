#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a given time, starting from
# the seed corpora in fuzz/corpus/. Exits non-zero when any target finds a crash
# or a broken property; the input that did it is kept under <build>/artifacts/.
#
#   fuzz/run.sh [seconds per target, default 30] [target ...]
#   fuzz/run.sh --build      builds the targets and runs none
#
# Targets: command_line ffmpeg_stderr audio_streams zip checksum file_dialog text (default: all).
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_PARALLEL
# (targets run at once, default one per processor), FUZZ_NICE (the targets'
# niceness, default 10; the build's is always 10).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
[ "${1:-}" = "--build" ] && { build_only=1; shift; }
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(command_line ffmpeg_stderr audio_streams zip checksum file_dialog text)
build="${FUZZ_BUILD:-$here/build-fuzz}"
parallel="${FUZZ_PARALLEL:-$(nproc)}"

# clang 16 or newer: older ones cannot compile libstdc++ 12's <expected>.
find_clang() {
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
    command -v "$candidate" >/dev/null || continue
    major="$("$candidate" -dumpversion | cut -d. -f1)"
    [ "$major" -ge 16 ] && { command -v "$candidate"; return 0; }
  done
  return 1
}
if ! clang="$(find_clang)" || ! dpkg-query -W -f='${Status}' "libclang-rt-$("$clang" -dumpversion | cut -d. -f1)-dev" 2>/dev/null | grep -q "install ok installed"; then
  echo "installing clang-16 and libclang-rt-16-dev"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq clang-16 libclang-rt-16-dev zlib1g-dev >/dev/null
  clang="$(find_clang)"
fi

# -O1 with line tables only: a crash's stack trace keeps its lines, and the
# targets compile in far less time than with -O2 -g; a unity build, the
# modules compiled sixteen at a time, in less again.
CXX="$clang" cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSORBELITUNE_UNITY_BUILD=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
nice -n 10 cmake --build "$build" -j "$(nproc)" >/dev/null
[ "$build_only" -eq 1 ] && exit 0

max_len() {
  case "$1" in
    zip|ffmpeg_stderr) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# One target: its own working corpus (new finds go there, the seeds stay as
# they are), its dictionary, and the figures at the end.
run_target() {
  local target="$1"
  local work="$build/corpus/$target" log="$build/logs/$target.log"
  mkdir -p "$work" "$build/artifacts" "$build/logs"
  local dict=()
  [ -f "$here/fuzz/dict/$target.dict" ] && dict=("-dict=$here/fuzz/dict/$target.dict")
  # The targets' scratch folders go here: a crash skips their own clean-up.
  local scratch="$build/tmp/$target"
  mkdir -p "$scratch"
  local status=0
  TMPDIR="$scratch" nice -n "${FUZZ_NICE:-10}" "$build/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$work" "$here/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  local runs corpus
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  corpus="$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)"
  if [ "$status" -ne 0 ]; then
    echo "FAIL $target (exit $status) after ${runs:-?} runs; log $log"
    grep -E "property failed|ERROR:|runtime error|SUMMARY|Test unit written" "$log" | head -8
    return 1
  fi
  printf '%-14s %4ss %12s runs %8s runs/s  corpus %s (inputs/bytes)\n' "$target" "$seconds" "$runs" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)" "$corpus"
}

failed=0
running=0
for target in "${targets[@]}"; do
  [ -x "$build/fuzz_$target" ] || { echo "no such target: $target" >&2; exit 2; }
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
