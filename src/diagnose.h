// Why FFmpeg failed, in plain words.
#pragma once

#include <string>
#include <vector>

#include "process.h"

// The earliest tail line holding "does not contain any stream", "No such
// file or directory" or "Permission denied" decides the message; otherwise an
// exit gives "ffmpeg 失败（退出码 %d）", a signal names the signal, and a
// failed wait keeps its own text.
std::string describeFailure(const childExit& failure, const std::vector<std::string>& tail);
