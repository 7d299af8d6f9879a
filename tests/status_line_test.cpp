/*
 * Checks how a status line is shortened to the console's width and redrawn in place. progressText
 * and downloadText build a StatusText, fitText leaves out its parts one after another until the
 * rest fits, and StatusLine draws the result after a carriage return, blanking what a longer line
 * left behind. The drawing tests set the width through the global columns and read the exact bytes
 * back with CapturedConsole.
 */
#include "screen/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "base/formatting.h"
#include "captured_console.h"
#include "screen/download_line.h"
#include "screen/progress_bar.h"

using namespace std::chrono_literals;

namespace {

Progress progressAt(std::chrono::nanoseconds current, std::chrono::nanoseconds total, std::string speed) {
    Progress p;
    p.current = current;
    p.total = total;
    p.speed = std::move(speed);
    return p;
}

struct FitCase {
    int limit;
    std::string shown;
};

// A limit of 0 means no limit, so the width is checked only above 0. dispWidth counts screen
// columns, of which a Chinese character takes two.
void expectFits(const StatusText& line, const std::vector<FitCase>& cases) {
    for (const FitCase& c : cases) {
        const std::string fitted = fitText(line, c.limit);
        EXPECT_EQ(fitted, c.shown) << "limit " << c.limit;
        if (c.limit > 0) {
            EXPECT_LE(dispWidth(fitted), c.limit) << "limit " << c.limit;
        }
    }
}

// 2 s of 10 s is 20%, which fills 5 of the 26 cells. The full line is 61 columns, and each limit
// down to 12 is one less than the width of the text before it, so each case forces out the next
// part.
TEST(DroppingOrder, ConversionLineKeepsThePercentageLongest) {
    expectFits(progressText(progressAt(2s, 10s, "51.3x"), 26),
               {
                   {0, "      [#####.....................]  20.0%  00:02/00:10  51.3x"},
                   {61, "      [#####.....................]  20.0%  00:02/00:10  51.3x"},
                   {60, "       20.0%  00:02/00:10  51.3x"},  // the cells go first
                   {31, "       20.0%  00:02/00:10"},         // then the speed
                   {24, "       20.0%  00:02"},               // the length
                   {18, " 20.0%  00:02"},                     // the indent
                   {12, " 20.0%"},                            // the position
                   {4, " 20."},                               // cut only when nothing else is left
               });
}

// A total of 0 stands for an unknown length: there is no percentage or bar, and the position is
// what stays to the end.
TEST(DroppingOrder, ConversionLineWithoutALengthKeepsThePosition) {
    expectFits(progressText(progressAt(65s, 0s, "2.5x"), 26), {
                                                                  {24, "      已转换 01:05  2.5x"},
                                                                  {23, "      已转换 01:05"},
                                                                  {17, "已转换 01:05"},
                                                                  {11, "01:05"},
                                                              });
}

TEST(DroppingOrder, DownloadLineKeepsThePercentageLongest) {
    expectFits(downloadText(45 * 1048576, 100 * 1048576),
               {
                   {45, "      下载中  45.0%  45.0 MB / 100.0 MB      "},
                   {44, "      下载中  45.0%  45.0 MB / 100.0 MB"},  // its own fill goes first
                   {38, "      下载中  45.0%  45.0 MB"},
                   {27, "      下载中  45.0%"},
                   {18, "下载中  45.0%"},
                   {12, " 45.0%"},
               });
    // A total of -1 leaves out the percentage and the total size. 1536 bytes are 1.5 KB, at 1024
    // bytes each.
    expectFits(downloadText(1536, -1),
               {{25, "      下载中 1.5 KB      "}, {24, "      下载中 1.5 KB"}, {18, "下载中 1.5 KB"}, {12, "1.5 KB"}});
}

TEST(DroppingOrder, CutNeverSplitsAWideCharacter) {
    // With a single part there is nothing to drop, so the text itself is cut. Two characters take
    // 4 columns and a third would need 6, so one of the 5 columns stays unused.
    StatusText line{{{"已转换已转换", 0}}, false};
    EXPECT_EQ(fitText(line, 5), "已转");
}

// A status line on a captured console whose width the test sets.
int columns = 0;
int testColumns(const Console&) { return columns; }

class StatusLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        line.out = &stdConsole;
        line.columnsOf = &testColumns;
        // The global outlives each test, so the width a test leaves behind has to be reset. 200 is
        // wider than any line drawn here.
        columns = 200;
    }

    CapturedConsole screen{true};
    StatusLine line;
    const StatusText bar = progressText(progressAt(2s, 10s, "51.3x"), 26);
    const std::string wide = "      [#####.....................]  20.0%  00:02/00:10  51.3x";
};

TEST_F(StatusLineTest, WiderThanTheLineTheBytesAreTheLinesOwn) {
    line.show(bar);
    EXPECT_EQ(screen.take(), "\r" + wide);
    line.erase();
    EXPECT_EQ(screen.take(), "\r" + std::string(61, ' ') + "\r");
    line.erase();
    EXPECT_EQ(screen.take(), "") << "nothing shown, nothing to erase";

    columns = 0;  // unknown: no limit
    line.show(bar);
    EXPECT_EQ(screen.take(), "\r" + wide);
}

TEST_F(StatusLineTest, NeverReachesTheLastColumn) {
    // At 62 columns the limit is 61, just enough for the full line. Text in the last column can
    // make a console wrap, and "\r" would then return only to the start of the new row.
    columns = 62;
    line.show(bar);
    EXPECT_EQ(screen.take(), "\r" + wide);
    columns = 61;
    line.show(bar);
    // Shortened, and padded to blank what the wider one left.
    EXPECT_EQ(screen.take(), "\r       20.0%  00:02/00:10  51.3x" + std::string(28, ' '));
    // The limit is now 39, so the 32 columns of text get 7 spaces, although the line before it
    // covered 60.
    columns = 40;
    line.show(bar);
    EXPECT_EQ(screen.take(), "\r       20.0%  00:02/00:10  51.3x" + std::string(7, ' '));
    // Asked to blank 60 columns, it still stops at 39.
    line.erase(60);
    EXPECT_EQ(screen.take(), "\r" + std::string(39, ' ') + "\r");
}

TEST_F(StatusLineTest, LinesPrintedAboveItNeverShareItsRow) {
    line.show(bar);
    // Empties the pipe, so that the next take holds only what printAbove wrote: the erasing, the
    // text, then the line again.
    screen.take();
    line.printAbove("    [aac @ 0x55] Number of bands (33) exceeds limit (26).\n");
    EXPECT_EQ(screen.take(), "\r" + std::string(61, ' ') + "\r" +
                                 "    [aac @ 0x55] Number of bands (33) exceeds limit (26).\n\r" + wide);

    line.erase();
    screen.take();
    line.printAbove("plain\n");
    EXPECT_EQ(screen.take(), "plain\n") << "no line shown: nothing to erase or draw";
}

TEST_F(StatusLineTest, ALineThatFillsItselfIsPaddedOnlyWhenShortened) {
    // 1048552 bytes are just under 1 MB and round to "1024.0 KB", three columns wider than the
    // "1.0 MB" that follows.
    line.show(downloadText(1023 * 1024 + 1000, -1));
    EXPECT_EQ(screen.take(), "\r      下载中 1024.0 KB      ");
    line.show(downloadText(1048576, -1));
    EXPECT_EQ(screen.take(), "\r      下载中 1.0 MB      ") << "its own fill covers the rest";

    line.erase();
    screen.take();
    columns = 18;
    line.show(downloadText(1023 * 1024 + 1000, -1));
    EXPECT_EQ(screen.take(), "\r下载中 1024.0 KB");
    // The text shown before took 16 columns and this one takes 13, so 3 spaces cover the rest.
    line.show(downloadText(1048576, -1));
    EXPECT_EQ(screen.take(), "\r下载中 1.0 MB   ");
}

TEST(StatusLineOffAConsole, DrawsNothingAndPrintsAboveAsIs) {
    CapturedConsole redirected(false);
    StatusLine line(stdConsole);
    line.show(progressText(progressAt(2s, 10s, ""), 26));
    line.printAbove("    echo\n");
    line.erase(60);
    EXPECT_EQ(redirected.take(), "    echo\n");
}

}  // namespace
