// The built tool on a real pseudo-terminal: colours, title, the progress
// line, the closing pause and the file-open dialog.
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/formatting.h"
#include "expected_facts.h"
#include "tool_runner.h"

namespace {

// A stand-in for zenity (or another dialog program) that answers with a
// fixed script; the folder it is in goes on PATH.
std::string fakeDialog(const ScratchDir& dir, const std::string& body, const std::string& program = "zenity") {
    std::string path = dir.file("bin/" + program, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return dir / "bin";
}

TEST(Terminal, ColoursTitleAndProgressLine) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    dir.file("a.mov.fake",
             "STDERR=  Duration: 00:00:10.00, start: 0\\n"
             "size=1kB time=00:00:05.00 bitrate=1k speed=2.5x\\r"
             "size=1kB time=00:00:10.00 bitrate=1k speed=2.5x\\r\\n\n");
    RunOutcome r = runToolOnPty({"-ffmpeg", fakeFFmpeg, input});
    EXPECT_EQ(r.exitCode, 0);
    // The user's title is kept on the terminal's title stack and given back.
    EXPECT_TRUE(r.out.starts_with("\x1b[22;0t\x1b]0;sorbelitune 1.0.0 - 视频转 M4A\x07")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\x1b[0m\x1b[23;0t")) << r.out;
    // The first report always draws; the end of the input always draws.
    EXPECT_NE(r.out.find("\r      [#############.............]  50.0%  00:05/00:10  2.5x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r      [##########################] 100.0%  00:10/00:10  2.5x"), std::string::npos);
    std::string erase = "\r" + std::string(60, ' ') + "\r";
    EXPECT_NE(r.out.find(erase + "\x1b[92m      [OK] 4.0 KB，用时 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\x1b[92m完成: " + dir / "a.m4a" + "\n\x1b[0m"), std::string::npos);
    EXPECT_EQ(r.out.find("按回车键退出"), std::string::npos);  // a shell shares the terminal
}

TEST(Terminal, TitleShowsTheBatchWhileItRunsAndGoesBack) {
    ScratchDir dir;
    std::vector<std::string> args{"-ffmpeg", fakeFFmpeg};
    for (const char* name : {"a.mov", "b.mov"}) {
        args.push_back(dir.file(name));
        dir.file(std::string(name) + ".fake",
                 "STDERR=  Duration: 00:00:10.00, start: 0\\n"
                 "size=1kB time=00:00:02.00 bitrate=1k speed=2.5x\\r\n");
    }
    RunOutcome r = runToolOnPty(args);
    EXPECT_EQ(r.exitCode, 0);
    const std::string base = "sorbelitune 1.0.0 - 视频转 M4A";
    const auto first = r.out.find("\x1b]0;[1/2] 20% - " + base + "\x07");
    const auto second = r.out.find("\x1b]0;[2/2] 20% - " + base + "\x07");
    const auto back = r.out.rfind("\x1b]0;" + base + "\x07");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(first, second);
    EXPECT_GT(back, second);
    EXPECT_EQ(r.out.find("\x1b]0;", back + 1), std::string::npos) << "the last title is the tool's own";
}

TEST(Terminal, ProgressWithoutLengthShowsPositionOnly) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    dir.file("a.mov.fake", "STDERR=size=1kB time=00:01:05.40 bitrate=1k\\r\n");
    RunOutcome r = runToolOnPty({"-ffmpeg", fakeFFmpeg, input});
    EXPECT_NE(r.out.find("\r      已转换 01:05"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("已转换 01:05 "), std::string::npos);  // no trailing spaces without a speed
}

TEST(Terminal, PausesWhenTheTerminalIsTheToolsAlone) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    RunOutcome alone = runToolOnPty({"-ffmpeg", fakeFFmpeg, input}, {{}, {}, "\n", true}, "按回车键退出...");
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_TRUE(alone.out.ends_with("\x1b[0m\n按回车键退出...\x1b[23;0t")) << alone.out;

    RunOutcome noPause = runToolOnPty({"-no-pause", "-y", "-ffmpeg", fakeFFmpeg, input}, {{}, {}, "", true});
    EXPECT_EQ(noPause.exitCode, 0);
    EXPECT_EQ(noPause.out.find("按回车键退出"), std::string::npos);
}

TEST(Terminal, EarlyRefusalsNeverPause) {
    RunOutcome r = runToolOnPty({"-b", "1"}, {{}, {}, "", true});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "\x1b[91m" + bitrateRefusal("1") + "\n\x1b[0m");
}

TEST(Terminal, DialogSelectionIsConvertedAndNeverPlannedAsTarget) {
    ScratchDir dir;
    std::string a = dir.file("a.mov");
    std::string b = dir.file("b.m4a", "music I keep");
    std::string bin = fakeDialog(dir, "printf '%s\\n%s\\n' '" + a + "' '" + b + "'");
    RunOutcome r = runToolOnPty({"-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", false});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("没有指定文件，请在弹出的窗口里选择要转换的视频...\n"), std::string::npos);
    EXPECT_NE(r.out.find("待转文件: 2 个"), std::string::npos);
    EXPECT_NE(r.out.find("      -> " + dir / "b_converted.m4a"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(b), "music I keep");
}

TEST(Terminal, KdialogServesWhereZenityIsAbsent) {
    ScratchDir dir;
    std::string a = dir.file("a.mov");
    std::string b = dir.file("视频 二.mp4");
    std::string log = dir / "kdialog.args";
    // One argument a line; the filter's own line break splits it in two.
    std::string bin = fakeDialog(
        dir, "printf '%s\\n' \"$@\" > '" + log + "'\nprintf '%s\\n%s\\n' '" + a + "' '" + b + "'", "kdialog");
    RunOutcome r = runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("待转文件: 2 个"), std::string::npos) << r.out;
    EXPECT_TRUE(fileExists(dir / "a.m4a"));
    EXPECT_TRUE(fileExists(dir / "视频 二.m4a"));
    // Several files, one path a line (a path may hold spaces), videos first.
    EXPECT_EQ(readFile(log),
              "--title\n选择要转换的视频文件（可多选）\n--getopenfilename\n--multiple\n--separate-output\n.\n"
              "*.mov *.mp4 *.mkv *.avi *.wmv *.flv *.webm *.m4v *.3gp *.ts *.mpg *.mpeg *.mts *.m2ts *.rmvb"
              "|视频文件 (*.mov, *.mp4, *.mkv, *.avi ...)\n*|所有文件\n");

    // Cancelled in kdialog as in zenity: exit status 1.
    fakeDialog(dir, "exit 1", "kdialog");
    RunOutcome cancel =
        runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(cancel.exitCode, 2);
    EXPECT_NE(cancel.out.find("已取消，没有选择任何文件。\n"), std::string::npos) << cancel.out;

    // With both on PATH, zenity is asked.
    fakeDialog(dir, "echo '" + a + "'");
    RunOutcome both =
        runToolOnPty({"-no-pause", "-y", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(both.exitCode, 0) << both.out;
    EXPECT_NE(both.out.find("待转文件: 1 个"), std::string::npos) << both.out;
}

TEST(Terminal, DialogStartsLikeFFmpegWithItsOutputCaptured) {
    // The dialog gets default signals and none of the tool's descriptors:
    // only /dev/null, the pipes its answer and its complaints go through
    // (the shell keeps a copy of them while ls writes the report), and its
    // own script.
    ScratchDir dir;
    std::string a = dir.file("a.mov");
    std::string report = dir / "report";
    std::string bin = fakeDialog(dir, "/bin/grep -E '^Sig(Ign|Blk)' /proc/self/status > " + report +
                                          "\n/bin/ls -l /proc/$$/fd/ >> " + report + "\necho '" + a + "'");
    RunOutcome r = runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string seen = "\n" + readFile(report);
    EXPECT_NE(seen.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\nSigIgn:\t0000000000000000\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" 0 -> /dev/null\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("/dev/pts"), std::string::npos) << seen;
    EXPECT_EQ(countOf(seen, " -> pipe:"), 2) << seen;
    EXPECT_NE(seen.find(" 2 -> pipe:"), std::string::npos) << seen;
}

// Nothing is dropped on an icon here: wherever the tool leads its own
// session (a tmux pane's command, ssh -t, xterm -e, script -c) the command
// was typed, and "video target.m4a" is one conversion into the target; the
// closing pause for a terminal that closes with the tool stays.
TEST(Terminal, ATypedCommandIsObeyedInATerminalOfItsOwn) {
    for (bool ownSession : {true, false}) {
        SCOPED_TRACE(ownSession ? "a session of its own" : "typed in a shell");
        ScratchDir dir;
        const std::string clip = dir.file("clip.mp4");
        dir.file("clip.m4a", "another clip.m4a of mine");
        const std::string log = dir / "args.log";
        RunSettings settings{{"FAKE_FFMPEG_ARGS_LOG=" + log}, {}, ownSession ? "\n" : "", ownSession};
        RunOutcome r = runToolOnPty({"-y", "-ffmpeg", fakeFFmpeg, clip, dir / "out.m4a"}, settings,
                                    ownSession ? "按回车键退出..." : "");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(countOf(readFile(log), "--end--"), 1);
        EXPECT_EQ(readFile(dir / "out.m4a"), std::string(4096, 'm'));
        EXPECT_EQ(readFile(dir / "clip.m4a"), "another clip.m4a of mine");
        EXPECT_EQ(r.out.find("文件不存在"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("按回车键退出...") != std::string::npos, ownSession) << r.out;
    }
}

TEST(Terminal, DialogCancelAndFailure) {
    ScratchDir dir;
    std::string bin = fakeDialog(dir, "exit 1");
    RunOutcome cancel =
        runToolOnPty({"-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "\n", true}, "按回车键退出...");
    EXPECT_EQ(cancel.exitCode, 2);
    EXPECT_NE(cancel.out.find("已取消，没有选择任何文件。\n\n按回车键退出..."), std::string::npos) << cancel.out;

    RunOutcome noDisplay = runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg},
                                        {{"PATH=" + bin, "DISPLAY", "WAYLAND_DISPLAY"}, {}, "", true});
    // Said before any window is promised, then the usage, as off a terminal.
    EXPECT_EQ(noDisplay.exitCode, 2);
    EXPECT_TRUE(
        noDisplay.out.find("\x1b[93m[提示] 没有图形界面，无法显示文件选择框，请在命令行里指定要转换的视频文件\n") !=
        std::string::npos)
        << noDisplay.out;
    EXPECT_EQ(noDisplay.out.find("弹出的窗口"), std::string::npos) << noDisplay.out;
    EXPECT_NE(noDisplay.out.find("用法:\n"), std::string::npos) << noDisplay.out;

    // A display the dialog could not open (a stale DISPLAY): its own words,
    // then the usage as without a display; no cancel, no pause.
    fakeDialog(dir,
               "echo '(zenity:4321): Gtk-WARNING **: 00:15:02.123: cannot open display: :99' >&2\n"
               "exit 1");
    RunOutcome stale = runToolOnPty({"-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(stale.exitCode, 2);
    EXPECT_NE(stale.out.find("\x1b[93m" + dialogNotOpenedNotice("zenity: cannot open display: :99") + "\n"),
              std::string::npos)
        << stale.out;
    EXPECT_NE(stale.out.find("用法:\n"), std::string::npos) << stale.out;
    EXPECT_EQ(stale.out.find("已取消"), std::string::npos) << stale.out;
    EXPECT_EQ(stale.out.find("按回车键退出"), std::string::npos) << stale.out;
    // Qt's words, from a dialog that then aborts.
    fakeDialog(dir, "echo 'qt.qpa.xcb: could not connect to display :99' >&2\nkill -ABRT $$");
    RunOutcome qt = runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(qt.exitCode, 2);
    EXPECT_NE(qt.out.find(dialogNotOpenedNotice("zenity: qt.qpa.xcb: could not connect to display :99")),
              std::string::npos)
        << qt.out;
    // What GTK says on its way when the user cancels is still a cancel.
    fakeDialog(dir,
               "echo 'Gtk-Message: 00:15:02.123: GtkDialog mapped without a transient parent. This is discouraged.' "
               ">&2\nexit 1");
    RunOutcome chatty =
        runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + bin, "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(chatty.exitCode, 2);
    EXPECT_NE(chatty.out.find("已取消，没有选择任何文件。\n"), std::string::npos) << chatty.out;

    RunOutcome noProgram =
        runToolOnPty({"-no-pause", "-ffmpeg", fakeFFmpeg}, {{"PATH=" + dir / "empty", "DISPLAY=:99"}, {}, "", true});
    EXPECT_EQ(noProgram.exitCode, 2);
    EXPECT_NE(noProgram.out.find("\x1b[93m[提示] 没有文件选择框程序"), std::string::npos);
    EXPECT_EQ(noProgram.out.find("弹出的窗口"), std::string::npos) << noProgram.out;
}

// a.mov converts (half-way, then whole); b.mov fails half-way when told to.
struct TwoJobs {
    ScratchDir dir;
    std::string a = dir.file("a.mov"), b = dir.file("b.mov");
    explicit TwoJobs(bool bFails = false) {
        dir.file("a.mov.fake",
                 "STDERR=  Duration: 00:00:10.00, start: 0\\n"
                 "size=1kB time=00:00:05.00 bitrate=1k speed=2.5x\\r"
                 "size=1kB time=00:00:10.00 bitrate=1k speed=2.5x\\r\\n\n");
        dir.file("b.mov.fake", std::string("STDERR=  Duration: 00:00:10.00, start: 0\\n"
                                           "size=1kB time=00:00:05.00 bitrate=1k speed=2.5x\\r\n") +
                                   (bFails ? "EXIT=1\n" : ""));
    }
};

std::string tab(int state, int percent) {
    return "\x1b]9;4;" + std::to_string(state) + ";" + std::to_string(percent) + "\x07";
}

TEST(Terminal, NoColorLeavesOutTheColoursAlone) {
    TwoJobs batch;
    RunOutcome r = runToolOnPty({"-ffmpeg", fakeFFmpeg, batch.a, batch.dir / "missing.mov"},
                                {.env = {"NO_COLOR=1"}, .columns = 80});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("\x1b[9"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\x1b[0m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("错误: 文件不存在: " + batch.dir / "missing.mov" + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("完成: 成功 1 个，失败 1 个。\n"), std::string::npos);
    // Everything else as ever: the title, the progress line.
    EXPECT_TRUE(r.out.starts_with("\x1b[22;0t\x1b]0;sorbelitune 1.0.0 - 视频转 M4A\x07")) << r.out;
    EXPECT_NE(r.out.find("\r      [#############.............]  50.0%"), std::string::npos);
    EXPECT_EQ(r.out.find("\x1b]9;4;"), std::string::npos) << "no tab progress outside Windows Terminal";
}

TEST(Terminal, DumbTerminalGetsNoEscapeAtAll) {
    TwoJobs batch(true);
    // Not even the tab's progress that Windows Terminal's variable asks for.
    RunOutcome r = runToolOnPty({"-ffmpeg", fakeFFmpeg, batch.a, batch.b},
                                {.env = {"TERM=dumb", "WT_SESSION=5e9b8c1a"}, .columns = 40});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      [失败] ffmpeg 失败（退出码 1）\n"), std::string::npos) << r.out;
    // The status line redraws with "\r" and spaces, within the width (no
    // room for the bar's cells in 40 columns).
    EXPECT_NE(r.out.find("\r       50.0%  00:05/00:10  2.5x\r      100.0%  00:10/00:10  2.5x\r" + std::string(31, ' ') +
                         "\r      [OK] "),
              std::string::npos)
        << r.out;
    for (std::size_t at = r.out.find('\r'); at != std::string::npos; at = r.out.find('\r', at + 1)) {
        const std::size_t end = r.out.find_first_of("\r\n", at + 1);
        EXPECT_LT(dispWidth(r.out.substr(at + 1, end - at - 1)), 40);
    }
}

TEST(Terminal, TabShowsTheBatchInWindowsTerminalAndConEmu) {
    for (const char* variable : {"WT_SESSION=0f7c8a66-3b0e-4b8a-9d0c-1c1a8f4e2d11", "ConEmuANSI=ON"}) {
        SCOPED_TRACE(variable);
        TwoJobs batch(true);
        RunOutcome r = runToolOnPty({"-j", "1", "-ffmpeg", fakeFFmpeg, batch.a, batch.b}, {.env = {variable}});
        EXPECT_EQ(r.exitCode, 1);
        // From the start, the whole batch's percentage; the error state while
        // the failed job's lines are shown; nothing at the end.
        std::size_t at = 0;
        for (const std::string& step :
             {tab(1, 0), tab(1, 25), tab(1, 50), tab(1, 75), tab(2, 75) + "\x1b[91m      [失败] ", tab(0, 0)}) {
            const std::size_t found = r.out.find(step, at);
            ASSERT_NE(found, std::string::npos) << "missing in order: " << step << "\n" << r.out;
            at = found + step.size();
        }
        EXPECT_EQ(r.out.find("\x1b]9;4;", at), std::string::npos) << r.out;
        EXPECT_EQ(countOf(r.out, "\x1b]9;4;"), 6) << "one sequence a change";
    }
    // Only on a terminal.
    TwoJobs piped;
    RunOutcome off = runTool({"-ffmpeg", fakeFFmpeg, piped.a}, {.env = {"WT_SESSION=0f7c8a66"}});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_EQ(off.out.find('\x1b'), std::string::npos) << off.out;
}

TEST(Terminal, TabProgressEndsWhenCtrlCStopsTheBatch) {
    TwoJobs batch;
    batch.dir.file(
        "b.mov.fake",
        "STDERR=  Duration: 00:01:00.00, start: 0\\nsize=1kB time=00:00:30.00 speed=2x\\r\nSLEEP_MS=60000\n");
    const std::string part = batch.dir / "b.m4a.part";
    RunSettings settings{.env = {"WT_SESSION=0f7c8a66"}, .newSession = true};
    settings.killSignal = SIGINT;
    settings.killGroup = true;
    settings.killWhen = [part] { return readFile(part).size() == 4096; };
    RunOutcome r = runToolOnPty({"-ffmpeg", fakeFFmpeg, batch.a, batch.b}, settings);
    EXPECT_TRUE(r.killed);
    EXPECT_EQ(r.signal, SIGINT) << r.out;
    const std::size_t shown = r.out.rfind(tab(1, 75));
    const std::size_t ended = r.out.rfind(tab(0, 0));
    ASSERT_NE(shown, std::string::npos) << r.out;
    ASSERT_NE(ended, std::string::npos) << r.out;
    EXPECT_LT(shown, ended);
    EXPECT_LT(ended, r.out.find("已中断: 完成 1 个，未完成 1 个。")) << r.out;
}

}  // namespace
