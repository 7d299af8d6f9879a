#include "tool_runner.h"

runOutcome runTool(const std::vector<std::string>& args, const runSettings& settings) {
    return runProgram(SORBELITUNE_BINARY, args, settings);
}

runOutcome runToolOnPty(const std::vector<std::string>& args, const runSettings& settings, const std::string& waitFor) {
    return runProgramOnPty(SORBELITUNE_BINARY, args, settings, waitFor);
}
