// The usage text and the banner, printed line by line with sayLine.
#pragma once

#include <string_view>

// The help: what the tool does, its options and examples; the descriptions
// line up in display columns.
void printUsage();

// The lines that open a batch: the tool, the FFmpeg in use, the bit rate
// (and that AAC tracks are copied, with copyAac) and the number of files.
void printBanner(std::string_view ffmpegPath, std::string_view bitrate, int jobCount, bool copyAac = false);
