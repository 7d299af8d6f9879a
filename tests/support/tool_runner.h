// Running the built tool the way users meet it: with standard output on a
// pipe, or on a real pseudo-terminal.
#pragma once

#include <string>
#include <vector>

#include "program_runner.h"

// The stand-in FFmpeg that each test scripts through its environment.
inline const std::string fakeFFmpeg = FAKE_FFMPEG_BINARY;

// Runs the tool with standard output and error on pipes.
RunOutcome runTool(const std::vector<std::string>& args, const RunSettings& settings = {});

// Runs the tool on a pseudo-terminal, as runProgramOnPty.
RunOutcome runToolOnPty(const std::vector<std::string>& args, const RunSettings& settings = {},
                        const std::string& waitFor = {});
