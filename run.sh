#!/usr/bin/env bash
# Sets up what is missing, builds, and converts the given videos (a demo clip
# made with FFmpeg when none is given).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target sorbelitune >/dev/null
if [ $# -eq 0 ]; then
  demo="$here/build/demo/演示 视频.mp4"
  mkdir -p "$(dirname "$demo")"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=8" \
    -f lavfi -i "sine=frequency=440:duration=8" -c:v mpeg4 -c:a aac -shortest "$demo"
  set -- "$demo"
fi
exec "$here/build/sorbelitune" "$@"
