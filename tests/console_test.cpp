/*
 * Checks console output, the undoing of its changes, and line input. Output goes through the
 * shared stdConsole, which remembers the colour, title and tab progress it has set so that
 * restoreConsole can undo just those. Input comes from a LineReader, here filled from a pipe and
 * for one test put in place of the shared stdInput. As both are process-wide, a test has to put
 * back what it changes.
 */
#include "screen/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "captured_console.h"

#include <string>

namespace {

// A reader over a pipe that already holds the whole input.
LineReader readerOver(const std::string& input, int fds[2]) {
    EXPECT_EQ(pipe(fds), 0);
    // All input is written before anyone reads, so it has to fit into the pipe's buffer or this
    // write would block for good.
    EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the write end closed, the reader meets end of input after the last byte instead of
    // waiting. The read end stays open for the caller to close.
    close(fds[1]);
    return LineReader{fds[0], {}, false};
}

TEST(Console, RealConsoleColoursLineAndReplacesInvalidBytes) {
    CapturedConsole c(true);
    sayColor(colorRed, "错误: %s", "x");
    EXPECT_EQ(c.take(), "\x1b[91m错误: x\n\x1b[0m");
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    stdConsole.print(
        "a\xff"
        "b");
    EXPECT_EQ(c.take(),
              "a\xEF\xBF\xBD"
              "b");
    // Codes that name no colour fall back to the plain reset and are not put into an escape
    // sequence.
    for (int code : {7, -1, 0}) {
        stdConsole.setColor(code);
        EXPECT_EQ(c.take(), "\x1b[0m") << code;
    }
    // The user's title goes onto the terminal's title stack first, once.
    stdConsole.title("sorbelitune 1.0.0 - 视频转 M4A");
    EXPECT_EQ(c.take(), "\x1b[22;0t\x1b]0;sorbelitune 1.0.0 - 视频转 M4A\x07");
    // The title stays pushed for the whole process: give it back so that the
    // tests after this one in the same process start from nothing changed.
    restoreConsole();
    c.take();
}

TEST(Console, RestoreGivesBackOnlyWhatWasChanged) {
    {
        CapturedConsole c(true);
        restoreConsole();
        EXPECT_EQ(c.take(), "");  // nothing changed, nothing written
        sayColor(colorGreen, "x");
        c.take();
        restoreConsole();
        EXPECT_EQ(c.take(), "");  // the line reset its colour itself
        stdConsole.title("a");
        stdConsole.title("b");
        // The old title is pushed once, before the first change. A second push would leave one
        // entry on the terminal's stack after the single pop.
        EXPECT_EQ(c.take(), "\x1b[22;0t\x1b]0;a\x07\x1b]0;b\x07");
        stdConsole.setColor(colorYellow);  // as when a stop cuts a line short
        c.take();
        restoreConsole();
        // The colour is reset and the saved title popped, and both are then forgotten, so the next
        // restore writes nothing.
        EXPECT_EQ(c.take(), "\x1b[0m\x1b[23;0t");
        restoreConsole();
        EXPECT_EQ(c.take(), "");
    }
    CapturedConsole redirected(false);
    // On redirected output the title is not written, so it must not be noted as changed either, or
    // the restore would put an escape sequence into the user's file.
    stdConsole.title("c");
    restoreConsole();
    EXPECT_EQ(redirected.take(), "");
}

TEST(Console, WithoutColoursOrTitlesOnlyTheTextIsWritten) {
    CapturedConsole c(true);
    stdConsole.colours = false;  // NO_COLOR
    sayColor(colorRed, "错误: %s", "x");
    stdConsole.title("a");
    EXPECT_EQ(c.take(), "错误: x\n\x1b[22;0t\x1b]0;a\x07") << "colours off, the title kept";
    restoreConsole();
    EXPECT_EQ(c.take(), "\x1b[23;0t");
    // Switched off after the earlier title was given back, so the next restore has nothing left to
    // pop.
    stdConsole.titles = false;  // a dumb terminal
    stdConsole.title("b");
    stdConsole.tabProgress(1, 50);
    restoreConsole();
    EXPECT_EQ(c.take(), "");
}

TEST(Console, TabProgressIsTakenAwayOnTheWayOut) {
    CapturedConsole c(true);
    stdConsole.tabProgress(1, 50);
    EXPECT_EQ(c.take(), "") << "only where the terminal shows it";
    stdConsole.tabProgressOn = true;
    stdConsole.tabProgress(2, 50);
    // The sequence carries the state first and then the percentage. State 0 takes the display
    // away, which is what the restore sends.
    EXPECT_EQ(c.take(), "\x1b]9;4;2;50\x07");
    restoreConsole();
    EXPECT_EQ(c.take(), "\x1b]9;4;0;0\x07");
    restoreConsole();
    EXPECT_EQ(c.take(), "") << "once is enough";
    stdConsole.tabProgress(1, 10);
    // State 0 ends the progress by itself, so the restore must not send it again.
    stdConsole.tabProgress(0, 0);
    c.take();
    restoreConsole();
    EXPECT_EQ(c.take(), "") << "already ended";
}

TEST(Console, ByteOutputIsExactAndPlain) {
    CapturedConsole c(false);
    sayColor(colorGreen, "完成: %d 个文件全部转换成功。", 2);
    stdConsole.title("title");
    // The length is given because the text holds a NUL, where the plain constructor would stop.
    // Redirected output keeps the invalid byte too, whereas a real console gets a replacement
    // character.
    stdConsole.print(std::string("a\xff\0b", 4));
    sayLine("");
    EXPECT_EQ(c.take(), "完成: 2 个文件全部转换成功。\n" + std::string("a\xff\0b", 4) + "\n");
    EXPECT_FALSE(stdConsole.alone());
    EXPECT_EQ(stdConsole.write("0123456789"), 10u);
    EXPECT_EQ(c.take(), "0123456789");
}

TEST(Console, WriteReportsEveryByteEvenWhenOutputIsClosed) {
    Console closed{-1, 0, false};
    // The descriptor is invalid, yet the full length is reported, so a caller that counts written
    // bytes sees no shortfall.
    EXPECT_EQ(closed.write("0123456789"), 10u);
}

TEST(Console, ReadLineTrimsAndKeepsTheRestForTheNextRead) {
    int fds[2];
    // The carriage return and the wide ideographic spaces are trimmed like plain blanks. The last
    // line has no newline and is still returned, and after it an empty string stands for end of
    // input.
    LineReader reader = readerOver("abc\r\n\u3000abc\u3000\n tail", fds);
    EXPECT_EQ(readLine(reader), "abc");
    EXPECT_EQ(readLine(reader), "abc");
    EXPECT_EQ(readLine(reader), "tail");
    EXPECT_EQ(readLine(reader), "");
    close(fds[0]);
}

TEST(Console, AnswersToTheYesNoQuestion) {
    struct AnswerCase {
        const char* typed;
        bool meansYes;
    } cases[] = {{"y", true},  {"yes", true}, {"是", true},  {"不是", true},
                 {"n", false}, {"no", false}, {"好", false}, {"ｙ", false}};
    // The second argument is the default, which an empty answer takes. The full-width "ｙ" is not
    // treated as a plain "y".
    for (const auto& c : cases) {
        EXPECT_EQ(answerMeansYes(c.typed, false), c.meansYes) << c.typed;
    }
    EXPECT_TRUE(answerMeansYes("", true));
    EXPECT_FALSE(answerMeansYes("", false));
}

TEST(Console, AskYesNoLowerCasesTheTrimmedAnswer) {
    CapturedConsole c(false);
    int fds[2];
    // stdInput is shared by the whole process, so the old reader is kept and put back once the
    // pipe is closed.
    LineReader saved = stdInput();
    stdInput() = readerOver("  YES \n", fds);
    EXPECT_TRUE(askYesNo("现在下载 ffmpeg 到 x 吗？[Y/n] ", false));
    EXPECT_EQ(c.take(), "现在下载 ffmpeg 到 x 吗？[Y/n] ");
    EXPECT_TRUE(askYesNo("again? ", true));  // end of input gives the default
    close(fds[0]);
    stdInput() = saved;
}

TEST(Console, NoPauseFlagReadsAndPrintsNothing) {
    CapturedConsole c(true);
    // Even on a console the flag wins: no prompt is printed and no key is waited for.
    pauseIfNeeded(true);
    EXPECT_EQ(c.take(), "");
}

}  // namespace
