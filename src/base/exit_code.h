// How a run ends for whoever started it. A stage that ends the run early
// returns the code it ends with (std::expected<T, ExitCode>); only the top
// turns it into the process's number.
#pragma once

enum class ExitCode {
    success = 0,  // every file converted, or nothing to convert was asked for (-h, -version)
    failure = 1,  // something failed: a file, FFmpeg not found, a folder not made
    refused = 2,  // the command line was refused, or no input was given
};

constexpr int processExitCode(ExitCode code) { return static_cast<int>(code); }
