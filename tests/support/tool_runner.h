// Running the built tool the way users meet it: with standard output on a
// pipe, or on a real pseudo-terminal.
#pragma once

#include <string>
#include <vector>

#include "program_runner.h"

// Runs the tool with standard output and error on pipes.
runOutcome runTool(const std::vector<std::string>& args, const runSettings& settings = {});

// Runs the tool on a pseudo-terminal, as runProgramOnPty.
runOutcome runToolOnPty(const std::vector<std::string>& args, const runSettings& settings = {},
                        const std::string& waitFor = {});
