/*
 * Passes the built binary's path to the shared program runners, so tests give only arguments and
 * settings.
 */
#include "tool_runner.h"

RunOutcome runTool(const std::vector<std::string>& args, const RunSettings& settings) {
    return runProgram(SORBELITUNE_BINARY, args, settings);
}

RunOutcome runToolOnPty(const std::vector<std::string>& args, const RunSettings& settings, const std::string& waitFor) {
    return runProgramOnPty(SORBELITUNE_BINARY, args, settings, waitFor);
}
