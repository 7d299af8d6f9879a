#!/bin/sh
# Stands in for an embedded FFmpeg: the real one does the work.
exec /usr/bin/ffmpeg "$@"
