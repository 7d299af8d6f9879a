// The FFmpeg executable a build may carry inside the program. A build
// configured with SORBELITUNE_EMBED_FFMPEG=/path/to/file has that file's bytes
// here; the default build carries none and gives an empty view.
#pragma once

#include <string_view>

std::string_view embeddedFFmpeg();
