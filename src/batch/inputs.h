// The input list: the arguments, or the files picked in the file-open dialog,
// each folder among them replaced by the videos inside it.
#pragma once

#include <string>
#include <vector>

struct collectedInputs {
    std::vector<std::string> paths;
    int exitCode = 0;  // 0, 1 (dialog error) or 2 (cancelled / usage)
    bool fromDialog = false;
    int failures = 0;  // folders that could not be read, each told in red
};

collectedInputs collectInputs(const std::vector<std::string>& args, bool noPause);
