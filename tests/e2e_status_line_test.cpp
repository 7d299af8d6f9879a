// The status line of the built tool on a real pseudo-terminal of 40, 80 and
// 200 columns, read back through a screen emulator (pyte): it never wraps,
// nothing of an old line stays on screen, and the lines FFmpeg prints with
// -v never share a row with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "base/formatting.h"
#include "screen_rows.h"
#include "tool_runner.h"

namespace {

const std::string bands = "[aac @ 0x55ad] Number of bands (33) exceeds limit (26).";

// Something only a progress line shows: its cells, a percentage or a speed
// with one decimal ("20.0%", "51.3x"), its label.
bool holdsProgress(const std::string& row) {
    auto digit = [&](std::size_t i) { return i < row.size() && row[i] >= '0' && row[i] <= '9'; };
    for (std::size_t i = 3; i < row.size(); ++i) {
        if ((row[i] == '%' || row[i] == 'x') && digit(i - 1) && row[i - 2] == '.' && digit(i - 3)) return true;
    }
    return row.find("##") != std::string::npos || row.find("#.") != std::string::npos ||
           row.find("...") != std::string::npos || row.find("已转换") != std::string::npos;
}

// Each text the terminal was given after a "\r" that reads as a progress
// line, up to the next "\r" or "\n", escapes left out.
std::vector<std::string> drawnLines(const std::string& transcript) {
    static const std::regex escape("\x1b\\][^\x07]*\x07|\x1b\\[[0-9;?]*[A-Za-z]");
    const std::string plain = std::regex_replace(transcript, escape, "");
    std::vector<std::string> lines;
    for (std::size_t at = plain.find('\r'); at != std::string::npos; at = plain.find('\r', at + 1)) {
        std::size_t end = plain.find_first_of("\r\n", at + 1);
        std::string text = plain.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (holdsProgress(text)) lines.push_back(text);
    }
    return lines;
}

bool hasRow(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

struct FakeRun {
    ScratchDir dir;
    std::string input;

    FakeRun() {
        input = dir.file("a.mov");
        dir.file("a.mov.fake",
                 "STDERR=  Duration: 00:00:10.00, start: 0\\n"
                 "size=1kB time=00:00:02.00 bitrate=1k speed=51.3x\\r" +
                     bands +
                     "\\n"
                     "size=1kB time=00:00:05.00 bitrate=1k speed=51.3x\\r" +
                     bands +
                     "\\n"
                     "size=1kB time=00:00:10.00 bitrate=1k speed=51.3x\\r\\n\n");
    }
};

class StatusLineOnATerminal : public ::testing::TestWithParam<int> {};

TEST_P(StatusLineOnATerminal, NeverWrapsAndLeavesNothingBehind) {
    const int columns = GetParam();
    for (bool verbose : {false, true}) {
        FakeRun run;
        std::vector<std::string> args{"-ffmpeg", fakeFFmpeg, run.input};
        if (verbose) args.insert(args.begin(), "-v");
        RunOutcome r = runToolOnPty(args, {.columns = static_cast<unsigned short>(columns)});
        ASSERT_EQ(r.exitCode, 0) << r.out;

        const std::vector<std::string> drawn = drawnLines(r.out);
        ASSERT_FALSE(drawn.empty()) << r.out;
        for (const std::string& line : drawn) EXPECT_LT(dispWidth(line), columns) << line;
        if (columns >= 80) {
            EXPECT_EQ(drawn.front(), "      [#####.....................]  20.0%  00:02/00:10  51.3x");
        }

        const std::vector<std::string> rows = screenRows(r.out, columns);
        for (const std::string& row : rows) EXPECT_FALSE(holdsProgress(row)) << "left on screen: " << row;
        EXPECT_TRUE(hasRow(rows, "[1/1] a.mov")) << joinedRows(rows);
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const std::string& row) { return row.starts_with("      [OK] 4.0 KB，用时 "); }),
                  1)
            << joinedRows(rows);
        if (verbose && columns > 60) {
            EXPECT_EQ(std::count(rows.begin(), rows.end(), "    " + bands), 2) << joinedRows(rows);
        } else if (verbose) {
            // The echo wraps like any long line, from the row's start.
            EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                    [](const std::string& row) { return row.starts_with("    [aac @ 0x55ad] "); }),
                      2)
                << joinedRows(rows);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, StatusLineOnATerminal, ::testing::Values(40, 80, 200));

TEST(StatusLineWithRealFFmpeg, VerboseLinesNeverShareARowWithTheBar) {
    if (!fileExists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    ScratchDir dir;
    const std::string clip = dir / "clip.mkv";
    ASSERT_TRUE(makeClip(clip, 5));
    RunOutcome r = runToolOnPty({"-v", "-ffmpeg", "/usr/bin/ffmpeg", clip}, {.columns = 40});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const std::string& line : drawnLines(r.out)) EXPECT_LT(dispWidth(line), 40) << line;
    const std::vector<std::string> rows = screenRows(r.out, 40);
    EXPECT_TRUE(hasRow(rows, "  Stream mapping:") || hasRow(rows, "    Stream mapping:")) << joinedRows(rows);
    for (const std::string& row : rows) EXPECT_FALSE(holdsProgress(row)) << "left on screen: " << row;
}

}  // namespace
