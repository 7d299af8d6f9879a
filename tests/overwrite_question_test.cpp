/*
 * Checks which typed answers let existing output files be replaced, and what the question prints
 * before it reads one. The first test calls the answer rule directly. The second goes through a
 * helper that swaps the shared standard input reader for a pipe and captures the console, so the
 * whole question runs without a person typing.
 */
#include "screen/overwrite_question.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "captured_console.h"

#include <string>
#include <vector>

namespace {

TEST(OverwriteQuestion, OnlyAYesReplaces) {
    const struct {
        std::string typed;
        bool replaces;
    } cases[] = {
        {"", false},   {"n", false},  {"N", false},    {"no", false}, {"2", false},
        {"２", false}, {"否", false}, {"不是", false}, {"x", false},  {"y", true},
        {"Yes", true}, {"1", true},   {"１", true},    {"是", true},  {"是的", true},
    };
    for (const auto& c : cases) EXPECT_EQ(answerReplaces(c.typed), c.replaces) << c.typed;
}

// The question with `existing`, answered by `typed`: what it printed and
// what it decided.
std::pair<std::string, bool> asked(const std::vector<std::string>& existing, const std::string& typed) {
    CapturedConsole console(true);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Nobody reads yet, so the text must be short enough to fit in the pipe's buffer.
    EXPECT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // With the write end closed, an empty `typed` meets the end of input instead of waiting
    // forever.
    close(fds[1]);
    // Restored below, before the pipe is closed, so that later readers do not inherit a dead
    // descriptor.
    LineReader saved = stdInput();
    stdInput() = LineReader{fds[0], {}, false};
    const bool replace = askReplaceExisting(existing);
    stdInput() = saved;
    close(fds[0]);
    return {console.take(), replace};
}

TEST(OverwriteQuestion, ListsUpToFiveAndCountsTheRest) {
    auto headed = [&](int n) { return "\x1b[93m下列 " + std::to_string(n) + " 个输出文件已存在:\n\x1b[0m"; };
    const std::string prompt = "替换它们吗？[y/N] ";

    auto [two, replaceTwo] = asked({"/v/a.m4a", "/v/我的 歌.m4a"}, "y\n");
    EXPECT_EQ(two, headed(2) + "  /v/a.m4a\n  /v/我的 歌.m4a\n" + prompt + "\n");
    EXPECT_TRUE(replaceTwo);

    std::vector<std::string> seven;
    for (char c = 'a'; c <= 'g'; ++c) seven.push_back(std::string("/v/") + c + ".m4a");
    auto [listed, replaceSeven] = asked(seven, "\n");
    // Of seven files the first five are listed and 7 - 5 = 2 are only counted.
    EXPECT_EQ(listed,
              headed(7) + "  /v/a.m4a\n  /v/b.m4a\n  /v/c.m4a\n  /v/d.m4a\n  /v/e.m4a\n  ……等 2 个\n" + prompt + "\n");
    EXPECT_FALSE(replaceSeven);

    // The end of input is no yes.
    EXPECT_FALSE(asked({"/v/a.m4a"}, "").second);
}

}  // namespace
