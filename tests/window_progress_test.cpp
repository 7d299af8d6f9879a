/*
 * Checks the two things WindowProgress sends to a console, the window title and the tab's progress
 * sequence, by capturing the output and comparing it whole. The WindowProgress tests make the
 * CapturedConsole first and the WindowProgress in an inner block, so that what is written when the
 * window goes away can be read after the block. Each take() starts a new step, so a sequence sent
 * twice shows in the step where it happens.
 */
#include "screen/window_progress.h"

#include <gtest/gtest.h>

#include "captured_console.h"

namespace {

const std::string base = "sorbelitune 1.0.0 - 视频转 M4A";

std::string title(const std::string& text) { return "\x1b]0;" + text + "\x07"; }

TEST(BatchTitle, NamesTheJobAndHowFarItIs) {
    EXPECT_EQ(toolTitle(), base);
    // The percentage is cut, not rounded: 0.459 gives 45.
    EXPECT_EQ(batchTitle(3, 10, 0.459, base), "[3/10] 45% - " + base);
    EXPECT_EQ(batchTitle(1, 1, 0, base), "[1/1] 0% - " + base);
    EXPECT_EQ(batchTitle(1, 1, 1, base), "[1/1] 100% - " + base);
    EXPECT_EQ(batchTitle(2, 2, -1, base), "[2/2] " + base) << "no percentage without a length";
}

TEST(WindowProgress, TitleFollowsTheBatchAndGoesBack) {
    CapturedConsole screen(true);
    stdConsole.title(base);  // as the tool does before any batch
    screen.take();
    {
        WindowProgress window(2);
        window.startJob(1);
        EXPECT_EQ(screen.take(), title("[1/2] " + base));
        window.update(0.5);
        window.update(0.505);  // the same percentage: no new title
        EXPECT_EQ(screen.take(), title("[1/2] 50% - " + base));
        window.failed();
        window.startJob(2);
        window.update(1);
        EXPECT_EQ(screen.take(), title("[2/2] " + base) + title("[2/2] 100% - " + base));
    }
    EXPECT_EQ(screen.take(), title(base)) << "given back when the batch ends";
}

std::string tab(int state, int percent) {
    return "\x1b]9;4;" + std::to_string(state) + ";" + std::to_string(percent) + "\x07";
}

TEST(WindowProgress, TabShowsTheWholeBatchWhereTheTerminalHasOne) {
    CapturedConsole screen(true);
    stdConsole.tabProgressOn = true;
    stdConsole.titles = false;  // the tab's sequences alone
    {
        WindowProgress window(2);
        EXPECT_EQ(screen.take(), tab(1, 0)) << "from the start of the batch";
        window.startJob(1);
        window.update(0.5);
        window.update(0.505);  // the same percentage of the batch: nothing new
        // Job 1 of 2 at 0.5 is a quarter of the batch.
        EXPECT_EQ(screen.take(), tab(1, 25));
        window.update(1);
        window.failed();
        EXPECT_EQ(screen.take(), tab(1, 50) + tab(2, 50));
        window.startJob(2);
        window.update(0.999);
        // A new job takes the tab from the failed state 2 back to 1; then (1 + 0.999) / 2 =
        // 99.95%, cut to 99.
        EXPECT_EQ(screen.take(), tab(1, 50) + tab(1, 99));
    }
    EXPECT_EQ(screen.take(), tab(0, 0)) << "nothing left on the tab";
    // The tab was already cleared when the window went away, so restoring must not clear it again.
    restoreConsole();
    EXPECT_EQ(screen.take(), "");
}

TEST(WindowProgress, OffAConsoleSetsNoTitle) {
    CapturedConsole redirected(false);
    {
        WindowProgress window(1);
        window.startJob(1);
        window.update(0.3);
    }
    EXPECT_EQ(redirected.take(), "");
}

}  // namespace
