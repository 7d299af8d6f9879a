#include "system/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// How the C runtime (and CommandLineToArgvW) splits a command line: the
// program name runs to the next quote or blank, without escapes; then
// 2n backslashes + quote give n backslashes and toggle quoting, 2n+1
// backslashes + quote give n backslashes and a quote, "" inside quotes is
// one quote, other backslashes are literal.
std::vector<std::string> splitLikeTheRuntime(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    std::string program;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) program += line[i];
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program += line[i];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) return args;
        std::string arg;
        bool quoted = false;
        while (i < line.size()) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            arg.append(backslashes, '\\');
            if (i == line.size() || (!quoted && (line[i] == ' ' || line[i] == '\t'))) break;
            arg += line[i++];
        }
        args.push_back(arg);
    }
}

TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
    struct {
        std::string arg, quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"a\nb", "\"a\nb\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\dir\\", "C:\\dir\\"},              // no quotes: backslashes stay as they are
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // before the closing quote: doubled
        {"a\\\"b", "\"a\\\\\\\"b\""},            // before a quote: doubled, plus one
        {"a\\\\ b", "\"a\\\\ b\""},              // elsewhere: untouched
        {"\\\\server\\share\\a.mov", "\\\\server\\share\\a.mov"},
        {"中文 视频.mp4", "\"中文 视频.mp4\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
    const std::vector<std::string> args = {
        "-i",
        "C:\\My Videos\\a.mov",
        "",
        "tab\there",
        "say \"hi\"",
        "\"",
        "\\",
        "ends\\",
        "ends in space\\",
        "\\\"",
        "a\\\\\"b",
        "  ",
        "中文",
        "𝄞 clef",
        "-b:a",
        "128k",
        "x\"\"y",
    };
    auto line = windowsCommandLine("C:\\Program Files\\ffmpeg\\ffmpeg.exe", args);
    ASSERT_TRUE(line.has_value());
    std::vector<std::string> expected{"C:\\Program Files\\ffmpeg\\ffmpeg.exe"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(splitLikeTheRuntime(*line), expected) << *line;
}

TEST(WindowsCommandLine, ProgramIsQuotedAndNeverEscaped) {
    EXPECT_EQ(windowsCommandLine("C:\\ff\\", {"a"}).value(), "\"C:\\ff\\\" a");
    EXPECT_EQ(windowsCommandLine("ffmpeg.exe", {}).value(), "\"ffmpeg.exe\"");
    EXPECT_FALSE(windowsCommandLine("C:\\a\"b.exe", {}).has_value());
}

}  // namespace
