// Running the built tool the way users meet it: with standard output on a
// pipe, or on a real pseudo-terminal.
#pragma once

#include <string>
#include <vector>

#include "program_runner.h"

// Runs the tool with standard output and error on pipes.
RunOutcome runTool(const std::vector<std::string>& args, const RunSettings& settings = {});

// Runs the tool on a pseudo-terminal, as runProgramOnPty.
RunOutcome runToolOnPty(const std::vector<std::string>& args, const RunSettings& settings = {},
                        const std::string& waitFor = {});
