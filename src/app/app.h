// The whole batch: options, bit rate, title, FFmpeg, inputs, plan, banner,
// jobs, summary, pause. Returns the process exit code (0, 1 or 2), with the
// console given back as it was found. An interruption during the jobs does
// not return: after one yellow line the process ends as on that signal
// (interruption.h).
#pragma once

#include <string>
#include <vector>

int run(const std::vector<std::string>& args);
