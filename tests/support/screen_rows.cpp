/*
 * Feeds a program's raw terminal output to the Python screen emulator on its standard input and
 * splits what comes back into rows. A failing script is reported as a test failure, yet the rows
 * are still returned.
 */
#include "screen_rows.h"

#include <gtest/gtest.h>

#include "program_runner.h"

std::vector<std::string> screenRows(const std::string& transcript, int columns) {
    // Debian's pyte is seen only by the system's python.
    RunOutcome shown =
        runProgram("/usr/bin/python3", {SCREEN_ROWS_SCRIPT, std::to_string(columns)}, {{}, {}, transcript});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    std::vector<std::string> rows;
    // "a\n\nb" gives "a", "" and "b"; a newline at the very end adds no empty row.
    for (std::size_t start = 0; start < shown.out.size();) {
        std::size_t end = shown.out.find('\n', start);
        if (end == std::string::npos) end = shown.out.size();
        rows.push_back(shown.out.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

std::string joinedRows(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
}
