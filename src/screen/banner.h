// The lines that open a batch, printed with sayLine.
#pragma once

#include <string_view>

// The tool, the FFmpeg in use, the bit rate (and that AAC tracks are copied,
// with copyAac) and the number of files, between two rules.
void printBanner(std::string_view ffmpegPath, std::string_view bitrate, int jobCount, bool copyAac = false);
