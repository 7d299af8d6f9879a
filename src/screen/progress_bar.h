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
statusText progressText(const progress& p, int cells);

struct progressBar {
    using clock = std::chrono::steady_clock;

    int width = 26;
    bool enabled = false;
    std::optional<clock::time_point> lastDraw;
    statusLine* line = nullptr;
    clock::time_point (*now)() = &clock::now;

    void update(const progress& p);
    void draw(const progress& p);
    void finish();
};

// A bar of 26 cells on that status line; it draws only when the line's
// console is a real one.
progressBar newProgressBar(statusLine& line = screenStatus());
