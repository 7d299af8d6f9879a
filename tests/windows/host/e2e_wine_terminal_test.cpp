// sorbelitune.exe under Wine on a pseudo-terminal, which Wine turns into a
// real console: what the screen shows (colours, title, the progress line
// redrawn in place), the closing pause of a console of its own, the
// download question.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "expected_facts.h"
#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string fakeLinux = built("tests/windows/fake_ffmpeg.exe");
// The tool under Wine opens this path itself, so it has to be in Windows form.
const std::string fake = windowsPath(fakeLinux);
const std::string pausePrompt = "按回车键退出...";

// The SGR foreground codes that colorOf is compared with; 0 there means text in no colour of its
// own.
constexpr int red = 91, green = 92, yellow = 93;

// Two views of one run are checked: r.out holds the raw stream, so text that was later erased can
// still be found in it, while the screen holds what is left after every redraw.
TEST(WindowsConsole, ColoursTitleProgressAndThePause) {
    ScratchFolder dir;
    dir.file("视频.mov");
    dir.file("视频.mov.fake",
             "STDERR=  Duration: 00:00:10.00, start: 0\\n"
             "size=1kB time=00:00:05.00 bitrate=1k speed=2.5x\\r"
             "size=1kB time=00:00:10.00 bitrate=1k speed=2.5x\\r\\n\n");
    TerminalScreen screen(120);
    // Each pair is a prompt to wait for and the keys to type then, here Enter at the closing
    // pause.
    WineOutcome r = runWindowsOnTerminal(tool, {"-ffmpeg", fake, windowsPath(dir / "视频.mov")}, {},
                                         {{pausePrompt, "\r"}}, &screen);
    EXPECT_EQ(r.exitCode, 0);
    // The title while it ran; at the end the one from before is back.
    EXPECT_NE(r.out.find("\x1b]0;sorbelitune 1.0.0 - 视频转 M4A\x07"), std::string::npos) << r.out;
    EXPECT_EQ(screen.title(), "");
    // Both reports were drawn over the same line, which was then erased.
    EXPECT_NE(r.out.find("      [#############.............]  50.0%  00:05/00:10  2.5x"), std::string::npos) << r.out;
    // The leading \r shows that the second report starts again at the left edge and does not take
    // a new line.
    EXPECT_NE(r.out.find("\r      [##########################] 100.0%  00:10/00:10  2.5x"), std::string::npos);
    const std::string shown = screen.text();
    EXPECT_EQ(shown.find("[###"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[1/1] 视频.mov\n      -> " + windowsPath(dir / "视频.m4a") + "\n      [OK] 4.0 KB，用时 "),
              std::string::npos)
        << shown;
    EXPECT_EQ(screen.colorOf("[OK] 4.0 KB"), green);
    EXPECT_EQ(screen.colorOf("完成: "), green);
    EXPECT_EQ(screen.colorOf("[1/1]"), 0);
    // Wine's console has this process alone on it, as after a double-click.
    EXPECT_TRUE(shown.ends_with("完成: " + windowsPath(dir / "视频.m4a") + "\n\n" + pausePrompt + "\n")) << shown;
}

// The percentage in the title is that of the current file, not of the batch: 2 of 10 seconds gives
// 20% for both files, where a batch figure would be 10% and then 60%.
TEST(WindowsConsole, TitleAndTaskbarFollowTheBatchAndGoBack) {
    ScratchFolder dir;
    std::vector<std::string> args{"-no-pause", "-ffmpeg", fake};
    for (const char* name : {"a.mov", "b.mov"}) {
        args.push_back(windowsPath(dir.file(name)));
        dir.file(std::string(name) + ".fake",
                 "STDERR=  Duration: 00:00:10.00, start: 0\\n"
                 "size=1kB time=00:00:02.00 bitrate=1k speed=2.5x\\r\n");
    }
    TerminalScreen screen(120);
    // The console is the tool's own here, so the taskbar button is asked for too.
    WineOutcome r = runWindowsOnTerminal(tool, args, {}, {}, &screen);
    EXPECT_EQ(r.exitCode, 0) << screen.text();
    const std::string base = "sorbelitune 1.0.0 - 视频转 M4A";
    const auto first = r.out.find("[1/2] 20% - " + base);
    const auto second = r.out.find("[2/2] 20% - " + base);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(second, std::string::npos) << r.out;
    // A missing second title would pass this comparison, since npos is the largest value, so both
    // are checked against npos first.
    EXPECT_LT(first, second);
    EXPECT_EQ(screen.title(), "") << "given back as the console had it";
    EXPECT_NE(screen.text().find("完成: 2 个文件全部转换成功。"), std::string::npos) << screen.text();
}

// a.mov converts, b.mov fails half-way.
std::vector<std::string> convertsThenFails(const ScratchFolder& dir) {
    dir.file("a.mov");
    dir.file("a.mov.fake",
             "STDERR=  Duration: 00:00:10.00, start: 0\\n"
             "size=1kB time=00:00:05.00 bitrate=1k speed=2.5x\\r"
             "size=1kB time=00:00:10.00 bitrate=1k speed=2.5x\\r\\n\n");
    dir.file("b.mov");
    // b.mov reports 5 of 10 seconds and then exits with 1, so the batch stops at one and a half
    // files of two, 75%.
    dir.file("b.mov.fake",
             "STDERR=  Duration: 00:00:10.00, start: 0\\n"
             "size=1kB time=00:00:05.00 bitrate=1k speed=2.5x\\r\n"
             "EXIT=1\n");
    // One job at a time keeps a.mov wholly before b.mov, which the ordered progress steps rely on.
    return {"-no-pause", "-j", "1", "-ffmpeg", fake, windowsPath(dir / "a.mov"), windowsPath(dir / "b.mov")};
}

TEST(WindowsConsole, TabProgressReachesTheTerminalInWindowsTerminal) {
    ScratchFolder dir;
    TerminalScreen screen(120);
    // WT_SESSION is the variable Windows Terminal sets for the programs in it; here it alone makes
    // the tool send tab progress.
    WineOutcome r =
        runWindowsOnTerminal(tool, convertsThenFails(dir), {.env = {"WT_SESSION=0f7c8a66-3b0e-4b8a"}}, {}, &screen);
    EXPECT_EQ(r.exitCode, 1) << screen.text();
    // Wine's console may drop the BEL that ends each sequence.
    std::size_t at = 0;
    // After "9;4;" come a state and a percentage of the whole batch: 1 is normal, 2 an error, 0
    // takes the progress away. a.mov half done is 25 and finished 50, b.mov half done is 75, and
    // its failure keeps the 75 but changes the state.
    for (const std::string step :
         {"\x1b]9;4;1;0", "\x1b]9;4;1;25", "\x1b]9;4;1;50", "\x1b]9;4;1;75", "\x1b]9;4;2;75", "\x1b]9;4;0;0"}) {
        const std::size_t found = r.out.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << step.substr(1) << "\n" << r.out;
        // Searching on from the end of each match proves the order, and leaves the position after
        // the last step for the check that nothing follows it.
        at = found + step.size();
    }
    EXPECT_EQ(r.out.find("\x1b]9;4;", at), std::string::npos) << r.out;
    EXPECT_EQ(screen.text().find("9;4;"), std::string::npos) << screen.text();

    // Without Windows Terminal, none.
    ScratchFolder plain;
    // This run has a folder of its own because the first one left an a.m4a behind, and an existing
    // output brings up a question.
    WineOutcome off = runWindowsOnTerminal(tool, convertsThenFails(plain));
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_EQ(off.out.find("\x1b]9;4;"), std::string::npos) << off.out;
}

TEST(WindowsConsole, NoColorLeavesTheAttributesAlone) {
    ScratchFolder dir;
    std::vector<std::string> args = convertsThenFails(dir);
    // No such file is made, so this input adds an error line and a second failure: one success and
    // two failures in the summary.
    args.push_back(windowsPath(dir / "missing.mov"));
    TerminalScreen screen(120);
    WineOutcome r = runWindowsOnTerminal(tool, args, {.env = {"NO_COLOR=1"}}, {}, &screen);
    EXPECT_EQ(r.exitCode, 1) << screen.text();
    // Wine turns every attribute the tool sets into an SGR sequence.
    for (const char* colour : {"\x1b[91m", "\x1b[92m", "\x1b[93m"}) {
        EXPECT_EQ(r.out.find(colour), std::string::npos) << r.out;
    }
    EXPECT_EQ(screen.colorOf("错误: 文件不存在"), 0) << screen.text();
    EXPECT_EQ(screen.colorOf("[OK] 4.0 KB"), 0);
    EXPECT_EQ(screen.colorOf("      [失败] "), 0);
    EXPECT_EQ(screen.colorOf("完成: 成功 1 个，失败 2 个。"), 0);
}

TEST(WindowsConsole, NoPauseWithTheOptionAndNoneAfterARefusal) {
    ScratchFolder dir;
    dir.file("a.mov");
    TerminalScreen converted(120);
    WineOutcome r =
        runWindowsOnTerminal(tool, {"-no-pause", "-ffmpeg", fake, windowsPath(dir / "a.mov")}, {}, {}, &converted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(converted.text().find(pausePrompt), std::string::npos);

    TerminalScreen refused(120);
    // Without -no-pause here, the missing pause comes from the refusal itself; comparing the whole
    // screen shows that no prompt followed.
    r = runWindowsOnTerminal(tool, {"-b", "1"}, {}, {}, &refused);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(refused.text(), bitrateRefusal("1") + "\n");
    EXPECT_EQ(refused.colorOf("错误"), red);
}

// The tool alone in a folder, with nothing to find FFmpeg in.
struct BareInstall {
    // Declared first, as the constructor makes the program and appdata folders in it, and they
    // last as long as this object.
    ScratchFolder dir;
    std::string exe;
    WineSettings settings;

    explicit BareInstall(const std::string& program) {
        // The folder has to exist before copy_file, which creates none. The copy is named
        // sorbelitune.exe whichever program was passed in.
        exe = dir.dir("program") + "/sorbelitune.exe";
        std::filesystem::copy_file(program, exe);
        settings = {{"LOCALAPPDATA=" + windowsPath(dir.dir("appdata"))}, dir.path};
    }
};

TEST(WindowsConsole, DeclinedDownloadShowsTheHelpAndPauses) {
    BareInstall install(tool);
    // The question names the folder the program is in, so the expected text is built from this
    // install's own path.
    const std::string question = "现在下载 ffmpeg 到 " + windowsPath(install.dir / "program") + " 吗？[Y/n] ";
    TerminalScreen screen(120);
    WineOutcome r = runWindowsOnTerminal(install.exe, {"a.mov"}, install.settings,
                                         {{question, "n\r"}, {pausePrompt, "\r"}}, &screen);
    EXPECT_EQ(r.exitCode, 1);
    const std::string shown = screen.text();
    EXPECT_EQ(screen.colorOf("[提示] 没有找到 ffmpeg.exe。"), yellow);
    // The typed n is echoed after the question, so both stand on one line.
    EXPECT_NE(shown.find(question + "n\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  3) 用 -ffmpeg <路径> 指定 ffmpeg.exe 的位置。\n\n" + pausePrompt), std::string::npos)
        << shown;
}

TEST(WindowsConsole, ChineseYesStartsTheDownload) {
    // Nothing listens on the loopback discard port: the attempt fails at once.
    BareInstall install(built("tests/windows/sorbelitune_loopback.exe"));
    // The archive and its checksum file, joined by "|", take the place of the download sources.
    install.settings.env.push_back(
        "SORBELITUNE_TEST_SOURCES=http://127.0.0.1:9/ffmpeg.zip|http://127.0.0.1:9/ffmpeg.zip.sha256");
    TerminalScreen screen(120);
    // The end of the question is enough to match on. The answer is the Chinese word for yes, and
    // the download error below proves it was accepted.
    WineOutcome r = runWindowsOnTerminal(install.exe, {"a.mov"}, install.settings,
                                         {{"[Y/n] ", "是\r"}, {pausePrompt, "\r"}}, &screen);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(screen.colorOf("[失败] 下载 ffmpeg 出错: "), red) << screen.text();
}

// Dropped on the icon: a console of the tool's own, where it may ask.
TEST(WindowsConsole, ExistingOutputsAreReplacedOnlyOnAYes) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "y" : "Enter");
        ScratchFolder dir;
        dir.file("a.mov");
        dir.file("a.m4a", "my older a");
        TerminalScreen screen(200);
        // Without -y the tool has to ask; -no-pause drops only the closing pause, not this
        // question. Enter alone counts as no.
        WineOutcome r = runWindowsOnTerminal(tool, {"-no-pause", "-ffmpeg", fake, windowsPath(dir / "a.mov")}, {},
                                             {{existingQuestionPrompt, yes ? "y\r" : "\r"}}, &screen);
        // Zero for both answers, as a skipped file is not a failure.
        EXPECT_EQ(r.exitCode, 0) << screen.text();
        const std::string shown = screen.text();
        // The screen's rows hold no trailing blanks, so the prompt ends at "]".
        EXPECT_NE(shown.find(existingQuestionHeader(1) + "\n  " + windowsPath(dir / "a.m4a") + "\n" +
                             existingQuestionPrompt.substr(0, existingQuestionPrompt.size() - 1)),
                  std::string::npos)
            << shown;
        EXPECT_EQ(screen.colorOf(existingQuestionHeader(1)), yellow);
        if (yes) {
            EXPECT_EQ(readFile(dir / "a.m4a"), std::string(4096, 'm'));
            EXPECT_NE(shown.find("完成: " + windowsPath(dir / "a.m4a")), std::string::npos) << shown;
        } else {
            EXPECT_EQ(readFile(dir / "a.m4a"), "my older a");
            EXPECT_EQ(screen.colorOf("[跳过] 输出文件已存在"), yellow);
            EXPECT_NE(shown.find(skipSummary(0, 1)), std::string::npos) << shown;
            // The summary stays green even when the only file was skipped; yellow is for the line
            // about the file itself.
            EXPECT_EQ(screen.colorOf("完成: 成功 0 个，跳过 1 个。"), green);
        }
    }
}

}  // namespace
