#include "screen/usage.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "captured_console.h"
#include "expected_facts.h"

#include <string>
#include <vector>

#include "base/formatting.h"
#include "base/names.h"
#include "screen/console.h"

namespace {

// Display columns before the description: up to the end of the last run of
// two or more spaces.
int descriptionColumn(const std::string& line) {
    std::size_t run = line.rfind("  ");
    std::size_t end = line.find_first_not_of(' ', run);
    return dispWidth(line.substr(0, end));
}

std::vector<std::string> printedUsage() {
    CapturedConsole console(false);
    printUsage();
    return printedLines(console.take());
}

TEST(Usage, PrintsTheUsageLines) {
    const std::vector<std::string> lines = printedUsage();
    EXPECT_EQ(lines, printedLines(usageText(std::string(programFileName), std::string(ffmpegFileName))));
    ASSERT_EQ(lines.size(), 26u);

    // The ways of starting name this system's executable and keep their
    // columns; the options line up after them.
    struct StartLine {
        std::size_t line;
        int column;
    };
    const std::vector<StartLine> starts = {{4, 40}, {5, 42}, {6, 42}, {7, 42}};
    for (const StartLine& s : starts) EXPECT_EQ(descriptionColumn(lines[s.line]), s.column) << lines[s.line];
    for (std::size_t i = 10; i <= 23; ++i) EXPECT_EQ(descriptionColumn(lines[i]), 23) << lines[i];
}

TEST(Usage, ThisSystemsNames) {
#ifdef _WIN32
    EXPECT_EQ(printedUsage(), printedLines(usageText("sorbelitune.exe", "ffmpeg.exe")));
#else
    EXPECT_EQ(printedUsage(), printedLines(usageText("sorbelitune", "ffmpeg")));
#endif
}

}  // namespace
