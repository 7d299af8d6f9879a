// The taskbar button's progress through ITaskbarList3 on a console window of
// the test's own: every call is made without harm, and where there is no
// window or no console of the tool's own, there is no button.
#include "screen/taskbar.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "own_console_fixture.h"
#include "screen/console.h"

namespace {

TEST(Taskbar, NoWindowNoButton) {
    EXPECT_EQ(openTaskbar(0), nullptr);
    // Calls on no button do nothing.
    showTaskbarProgress(nullptr, 0.5);
    showTaskbarError(nullptr);
    clearTaskbar(nullptr);
}

TEST(Taskbar, NotOnARedirectedOutput) {
    Console redirected;
    EXPECT_EQ(openConsoleTaskbar(redirected), nullptr);
}

TEST_F(OwnConsole, ProgressErrorAndClearAreHarmless) {
    ASSERT_TRUE(screen.alone());
    Taskbar button = openConsoleTaskbar(screen);
    // Wine may offer no taskbar list: then there is simply no button.
    showTaskbarProgress(button.get(), 0);
    showTaskbarProgress(button.get(), 0.5);
    showTaskbarError(button.get());
    showTaskbarProgress(button.get(), 0.75);
    clearTaskbar(button.get());
    button.reset();
    // COM was given back: it can be set up again.
    Taskbar again = openConsoleTaskbar(screen);
    showTaskbarProgress(again.get(), 1);
    SUCCEED() << (again ? "a taskbar list" : "no taskbar list here");
}

}  // namespace
