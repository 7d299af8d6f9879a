// The console's width on a console of the test's own: its window's.
#include "console_width.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

class OwnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        FreeConsole();
        if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
        DWORD mode;
        if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) GTEST_SKIP() << "the console is not usable";
        screen = newConsole();
    }
    void TearDown() override { FreeConsole(); }

    console screen;
};

TEST_F(OwnConsole, WidthIsTheWindowsWidth) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
    EXPECT_EQ(consoleColumns(screen), info.srWindow.Right - info.srWindow.Left + 1);
    EXPECT_GT(consoleColumns(screen), 1);
    EXPECT_EQ(consoleColumns(console{}), 0);
}

}  // namespace
