// The progress line of one job, drawn on the status line at most every
// 100 ms (reports at the end always draw) and erased by finish.
#pragma once

#include <chrono>
#include <optional>

#include "base/progress.h"
#include "screen/status_line.h"

// What the line shows, as parts in their dropping order: the bar's cells go
// first, then the speed, the length, the indent and the position; the
// percentage stays longest. Without a length: the speed, the indent, the
// label; the position stays.
StatusText progressText(const Progress& p, int cells);

struct ProgressBar {
    using Clock = std::chrono::steady_clock;

    ProgressBar() = default;
    // A bar of 26 cells on that status line; it draws only when the line's
    // console is a real one.
    explicit ProgressBar(StatusLine& statusLine) : enabled(statusLine.enabled()), line(&statusLine) {}

    int width = 26;
    bool enabled = false;
    std::optional<Clock::time_point> lastDraw;
    StatusLine* line = nullptr;
    Clock::time_point (*now)() = &Clock::now;

    void update(const Progress& p);
    void draw(const Progress& p);
    void finish();
};
