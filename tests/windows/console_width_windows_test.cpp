// The console's width on a console of the test's own: its window's; a
// progress line drawn in a narrow window stays on its row.
#include "screen/console_width.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "own_console_fixture.h"
#include "screen/progress_bar.h"
#include "screen/status_line.h"

namespace {

TEST_F(OwnConsole, WidthIsTheWindowsWidth) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
    // Left and Right are both columns inside the window, hence the 1 added.
    EXPECT_EQ(consoleColumns(screen), info.srWindow.Right - info.srWindow.Left + 1);
    EXPECT_GT(consoleColumns(screen), 1);
    // A Console with nothing set has no width to report; 0 says so.
    EXPECT_EQ(consoleColumns(Console{}), 0);
}

TEST_F(OwnConsole, AProgressLineNeverWrapsInANarrowWindow) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SMALL_RECT window{0, 0, 39, 24};
    // The window is shrunk before the buffer, because Windows refuses a buffer narrower than its
    // window. Columns 0 to 39 make the 40.
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleScreenBufferSize(out, COORD{40, 300});
    if (consoleColumns(screen) != 40) GTEST_SKIP() << "this console cannot be made 40 columns wide";

    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    const SHORT row = info.dwCursorPosition.Y;
    StatusLine line(screen);
    Progress p;
    p.current = std::chrono::seconds(2);
    p.total = std::chrono::seconds(10);
    p.speed = "51.3x";
    line.show(progressText(p, 26));
    GetConsoleScreenBufferInfo(out, &info);
    EXPECT_EQ(info.dwCursorPosition.Y, row) << "the line wrapped";
    EXPECT_LT(info.dwCursorPosition.X, 40);

    wchar_t shown[40] = {};
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out, shown, 40, COORD{0, row}, &read);
    // 2 s of 10 s is 20.0%. The expected text fills exactly 32 cells: 7 spaces, 5 for the
    // percentage, 11 for the times, 5 for the speed and two gaps of 2.
    EXPECT_EQ(std::wstring(shown, 32), L"       20.0%  00:02/00:10  51.3x");

    line.erase();
    // All 40 cells are read again, so anything erase() leaves behind fails the test.
    ReadConsoleOutputCharacterW(out, shown, 40, COORD{0, row}, &read);
    EXPECT_EQ(std::wstring(shown, 40), std::wstring(40, L' '));
}

}  // namespace
