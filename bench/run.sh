#!/usr/bin/env bash
# Builds a release tree and prints the benchmark figures.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build-release" --target sorbelitune fake_ffmpeg >/dev/null
python3 "$here/bench/conversion_bench.py" "$here/build-release" "${1:-7}"
python3 "$here/bench/batch_bench.py" "$here/build-release"
python3 "$here/bench/copy_bench.py" "$here/build-release" "${1:-7}"
python3 "$here/bench/music_bench.py" "$here/build-release" "${1:-5}"
python3 "$here/bench/ffmpeg_starts.py" "$here/build-release" "${1:-7}"
python3 "$here/bench/planning_bench.py" "$here/build-release"
python3 "$here/bench/stop_bench.py" "$here/build-release" "${1:-7}"
