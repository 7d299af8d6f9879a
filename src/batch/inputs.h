// The input list: the arguments, or the files picked in the file-open dialog,
// each folder among them replaced by the videos inside it.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_code.h"
#include "batch/batch_reporter.h"

struct CollectedInputs {
    std::vector<std::string> paths;
    std::vector<std::string> below;  // for each path, its path below the folder given (expandFolders)
    bool fromDialog = false;
    int failures = 0;  // folders that could not be read, each told as an error
};

// The system's file-open dialog with multiple selection, which app/ provides.
struct FileDialog {
    // Why it gave no choice although the user did not cancel.
    struct Failure {
        std::string text;
        // It never showed (a display it could not open): text is the dialog
        // program's own words, and the tool goes on as without a display.
        bool couldNotOpen = false;
    };

    virtual ~FileDialog() = default;
    // Why no dialog can be shown here (no display, no dialog program), before
    // one is promised; nullopt when it can.
    virtual std::optional<std::string> unavailable() = 0;
    // The chosen files, its filter offering the names with these extensions
    // (".mov"); an empty list when the user cancelled.
    virtual std::expected<std::vector<std::string>, Failure> pick(std::span<const std::string_view> extensions) = 0;
};

// Without arguments where someone can answer (a console), the file-open
// dialog, offering the videos (videoExtensions); where no dialog can be shown
// (no display on Linux, no dialog program, a display the dialog could not
// open) the tool says so and shows the usage, as off a console (exit code
// 2). A dialog that failed ends the run with ExitCode::failure; a cancelled
// one, or none to show, with ExitCode::refused.
std::expected<CollectedInputs, ExitCode> collectInputs(const std::vector<std::string>& args, BatchReporter& reporter,
                                                       FileDialog& dialog);
