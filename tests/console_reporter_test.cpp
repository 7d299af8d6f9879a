/*
 * Checks the exact bytes a ConsoleReporter writes for messages, download progress and job results.
 * A CapturedConsole stands in for the output, as a console or as redirected output, and take()
 * returns what came since the last call. The reporter shares the screen's status line, so a
 * message has to clear that line before it prints.
 */
#include "app/console_reporter.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_console.h"
#include "screen/console.h"
#include "screen/status_line.h"

namespace {

TEST(ConsoleReporter, MessagesInTheirColoursEachOnItsLine) {
    CapturedConsole console(true);
    ConsoleReporter reporter(true);
    // The percent sign must come through as it is: a message is text, not a format string. The
    // newline is written before the colour is reset, and plain messages carry no escape codes.
    reporter.line(Tone::error, "错误: 100% 失败");
    reporter.line(Tone::success, "[OK] y");
    reporter.line(Tone::notice, "[提示] z");
    reporter.line(Tone::plain, "a\n  b");
    reporter.line(Tone::plain, "");
    EXPECT_EQ(console.take(),
              "\x1b[91m错误: 100% 失败\n\x1b[0m\x1b[92m[OK] y\n\x1b[0m\x1b[93m[提示] z\n\x1b[0ma\n  b\n\n");
}

TEST(ConsoleReporter, OffAConsoleOnlyTheText) {
    CapturedConsole redirected(false);
    ConsoleReporter reporter(false);
    EXPECT_FALSE(reporter.canAsk());
    reporter.line(Tone::error, "错误: x");
    reporter.downloadProgress(5, 100);
    reporter.downloadEnded();
    reporter.pauseBeforeExit();  // no console to wait on
    EXPECT_EQ(redirected.take(), "错误: x\n");
}

TEST(ConsoleReporter, AMessageTakesTheProgressLineOffForGood) {
    CapturedConsole console(true);
    ConsoleReporter reporter(true);
    screenStatus().show(StatusText{{{"      下载中 1.5 KB", 0}}, false});
    // Throws away the drawing of the status line, so that the next take() holds only what the
    // message wrote.
    console.take();
    reporter.line(Tone::plain, "下载失败，换下一个源...HTTP 404");
    // The erasing spaces count screen columns, not bytes: 6 blanks, three Chinese characters of 2
    // columns each, 1 blank and 6 for "1.5 KB" make 19.
    EXPECT_EQ(console.take(), "\r" + std::string(19, ' ') + "\r下载失败，换下一个源...HTTP 404\n");
    reporter.line(Tone::plain, "next");
    EXPECT_EQ(console.take(), "next\n") << "nothing to take off any more";
}

TEST(ConsoleReporter, AJobInTheWordsOfItsLines) {
    CapturedConsole console(true);
    ConsoleReporter reporter(true);
    const JobFacts job{2, 3, "b.mov", "/out/b.m4a"};
    reporter.jobHeader(job);
    // The second argument is the number of lines dropped beyond the limit. Zero adds no remark,
    // while 7 adds the note after the text.
    reporter.ffmpegLines("    b says hello\n", 0);
    reporter.ffmpegLines("    b says bye\n", 7);
    reporter.jobResult(job, JobOutcome{.end = JobOutcome::End::failed,
                                       .reason = "ffmpeg 失败（退出码 1）",
                                       .command = "ffmpeg -i b.mov b.m4a"});
    EXPECT_EQ(console.take(),
              "[2/3] b.mov\n      -> /out/b.m4a\n    b says hello\n    b says bye\n"
              "    （ffmpeg 在后台另有 7 行输出超出保留上限，未显示）\n"
              "\x1b[91m      [失败] ffmpeg 失败（退出码 1）\n\x1b[0m      命令: ffmpeg -i b.mov b.m4a\n");
}

}  // namespace
