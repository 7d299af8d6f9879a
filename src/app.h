// The whole batch: options, bit rate, title, FFmpeg, inputs, plan, banner,
// jobs, summary, pause. Returns the process exit code (0, 1 or 2).
#pragma once

#include <string>
#include <vector>

int run(const std::vector<std::string>& args);
