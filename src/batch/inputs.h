// The input list: the arguments, or the files picked in the file-open dialog,
// each folder among them replaced by the videos inside it.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "batch/batch_reporter.h"

struct CollectedInputs {
    std::vector<std::string> paths;
    std::vector<std::string> below;  // for each path, its path below the folder given (expandFolders)
    bool fromDialog = false;
    int failures = 0;  // folders that could not be read, each told as an error
};

// Without arguments where someone can answer (a console), the file-open
// dialog; where no dialog can be shown (no display on Linux, no dialog
// program, a display the dialog could not open) the tool says so and shows
// the usage, as off a console (exit code 2). A dialog that failed ends the
// run with ExitCode::failure; a cancelled one, or none to show, with
// ExitCode::refused.
std::expected<CollectedInputs, ExitCode> collectInputs(const std::vector<std::string>& args, BatchReporter& reporter);
