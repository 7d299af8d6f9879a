// Which FFmpeg to run: the path the user named, the search, the embedded
// payload, or a download the user agrees to; the help text when all fail.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/exit_code.h"
#include "supply/supply_reporter.h"

// The FFmpeg path, or ExitCode::failure after the reporter was told why.
std::expected<std::string, ExitCode> resolveFFmpeg(std::string_view explicitPath, SupplyReporter& reporter);

// The help when no FFmpeg is there: where to put one, where to get it, or
// how to name it.
std::string missingFFmpegHelp();

// A notice when the program runs from a temporary folder that Windows made
// to open a zip: nothing put there lasts.
void noticeZipTemporaryFolder(Reporter& reporter);
