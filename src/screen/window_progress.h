// The batch's state where people look while it runs: the window title
// ("[3/10] 45% - " before the tool's own title: the job on screen, of how
// many, and how far that job is), on Windows the taskbar button, and the tab
// of a terminal that shows progress (Windows Terminal, ConEmu: OSC 9;4). The
// button and the tab show the whole batch's fraction, in the error state
// while a failed job's lines are shown. All of them go back when the batch
// ends, on every way out.
#pragma once

#include <string>
#include <string_view>

#include "screen/console.h"
#include "screen/taskbar.h"

// The title the tool shows outside a batch.
std::string toolTitle();

// The title while job k of n runs; ratio is that job's fraction, -1 when its
// length is unknown (no percentage then).
std::string batchTitle(int k, int n, double ratio, std::string_view base);

struct WindowProgress {
    const Console* out = &stdConsole;
    std::string baseTitle;
    int jobs = 0;
    int job = 0;            // the job on screen, from 1
    int shownPercent = -2;  // the percentage in the title; -1 none, -2 no title yet
    Taskbar button;         // null without a taskbar button
    int tabState = -1;      // on the terminal's tab; -1 nothing sent yet
    int tabPercent = -1;
    bool ended = false;

    // Starts showing the state of a batch of n jobs on that console.
    explicit WindowProgress(int n, const Console& screen = stdConsole);
    WindowProgress(const WindowProgress&) = delete;
    WindowProgress& operator=(const WindowProgress&) = delete;
    ~WindowProgress() { end(); }

    void startJob(int k);
    // The job's progress: its ratio, -1 without a length.
    void update(double ratio);
    // A failed job's lines are about to be shown.
    void failed();
    // The title and the button as they were before the batch.
    void end();

private:
    void showOnTab(int state, int percent);
};

// Gives the window the title it had outside the batch.
void restoreTitle(const Console& out, std::string_view base);
