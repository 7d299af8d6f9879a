// The single progress line of one job, redrawn in place after "\r" at most
// every 100 ms (reports at the end always draw), erased by finish.
#pragma once

#include <chrono>
#include <optional>

#include "console.h"
#include "progress.h"

struct progressBar {
    using clock = std::chrono::steady_clock;

    int width = 26;
    bool enabled = false;
    std::optional<clock::time_point> lastDraw;
    int lastWidth = 0;  // columns of the line on screen, fill included
    const console* out = &stdConsole;
    clock::time_point (*now)() = &clock::now;

    void update(const progress& p);
    void draw(const progress& p);
    void finish();
};

// A bar of 26 cells that draws only when the console is a real one.
progressBar newProgressBar(const console& out = stdConsole);
