// Which FFmpeg to run: the path the user named, the search, the embedded
// payload, or a download the user agrees to; the help text when all fail.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/exit_code.h"

// The FFmpeg path, or ExitCode::failure after the messages were printed.
std::expected<std::string, ExitCode> resolveFFmpeg(std::string_view explicitPath, bool noPause);

void printMissingFFmpegHelp();

// A yellow notice when the program runs from a temporary folder that Windows
// made to open a zip: nothing put there lasts.
void noticeZipTemporaryFolder();
