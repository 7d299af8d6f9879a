// Which FFmpeg to run: the path the user named, the search, the embedded
// payload, or a download the user agrees to; the help text when all fail.
#pragma once

#include <string>
#include <string_view>

struct ResolvedFFmpeg {
    std::string path;  // empty on failure
    int exitCode = 0;  // 0, or 1 after the messages were printed
};

ResolvedFFmpeg resolveFFmpeg(std::string_view explicitPath, bool noPause);

void printMissingFFmpegHelp();

// A yellow notice when the program runs from a temporary folder that Windows
// made to open a zip: nothing put there lasts.
void noticeZipTemporaryFolder();
