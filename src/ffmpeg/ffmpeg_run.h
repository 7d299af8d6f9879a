// One FFmpeg child followed to its end: its standard error read line by line
// in the one loop every run uses, and how a conversion ended.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "system/process.h"

// How a conversion ended.
enum class ConvertOutcome {
    landed,       // the output is in place
    failed,       // FFmpeg failed, or a check refused the job
    notStarted,   // FFmpeg itself could not be started
    interrupted,  // stopped by an interruption
};

// The scanner over FFmpeg's standard error: its first buffer, its longest line.
inline constexpr std::size_t scanInitialSize = 64 * 1024;
inline constexpr std::size_t scanMaxLine = 1024 * 1024;

// What a line's handler wants next.
enum class Reading { more, stopChild };

using StderrLineHandler = std::function<Reading(std::string_view line)>;

struct FollowedChild {
    ChildExit exit;
    bool stopped = false;  // ended here because the handler asked
};

// Hands each line of the child's standard error (split at LF or CR,
// untrimmed) to handler, then waits for the child. A line longer than
// scanMaxLine ends the reading; the rest is read and dropped, so that the
// child never blocks on a full pipe. When the handler asks, the child is
// ended at once, and nothing more is read.
FollowedChild followChild(ChildProcess& child, const StderrLineHandler& handler);
