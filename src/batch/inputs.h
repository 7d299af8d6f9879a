// The input list: the arguments, or the files picked in the file-open dialog,
// each folder among them replaced by the videos inside it.
#pragma once

#include <string>
#include <vector>

struct CollectedInputs {
    std::vector<std::string> paths;
    std::vector<std::string> below;  // for each path, its path below the folder given (expandFolders)
    int exitCode = 0;                // 0, 1 (dialog error) or 2 (cancelled / usage)
    bool fromDialog = false;
    int failures = 0;  // folders that could not be read, each told in red
};

// Without arguments on a console, the file-open dialog; where no dialog can
// be shown (no display on Linux, no dialog program) the tool says so and
// prints the usage, as off a console (exit code 2).
CollectedInputs collectInputs(const std::vector<std::string>& args, bool noPause);
