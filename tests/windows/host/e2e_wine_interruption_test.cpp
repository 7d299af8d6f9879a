// sorbelitune.exe under Wine on a console: Ctrl+C mid-batch stops it
// cleanly, files dropped on a console of its own are all inputs, and the
// console's colours and title are given back as the user had them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "expected_facts.h"
#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string fake = windowsPath(built("tests/windows/fake_ffmpeg.exe"));
const std::string consoleStateExe = built("tests/windows/console_state.exe");
const std::string consoleState = windowsPath(consoleStateExe);
const std::string pausePrompt = "按回车键退出...";
constexpr int yellow = 93;

TEST(WindowsInterruption, CtrlCStopsTheBatchCleanly) {
    // Ctrl+Break takes the same way through the tool, but Wine 8 does not
    // deliver a generated CTRL_BREAK_EVENT to the console's processes.
    // One at a time a.mov is done before b.mov starts; two at a time both
    // are slow and both are stopped.
    struct StopCase {
        const char* jobs;
        bool aSlow;
        const char* line;
    };
    for (const StopCase& c : {StopCase{"1", false, "已中断: 完成 1 个，未完成 1 个。"},
                              StopCase{"2", true, "已中断: 完成 0 个，未完成 2 个。"}}) {
        const std::string event = "ctrl-c";
        SCOPED_TRACE(std::string(event) + " -j " + c.jobs);
        ScratchFolder dir;
        dir.file("a.mov");
        dir.file("b.mov");
        const std::string slow =
            "STDERR=  Duration: 00:01:00.00, start: 0\\nsize=1kB time=00:00:05.00 speed=2x\\r\n"
            "SLEEP_MS=60000\n";
        dir.file("b.mov.fake", slow);
        if (c.aSlow) dir.file("a.mov.fake", slow);
        // Replaced unasked (-y) if b.mov were converted.
        dir.file("b.m4a", "the user's earlier b.m4a");
        const std::string part = dir / "b.m4a.part";
        TerminalScreen screen(120);
        // A helper on the same console starts the tool and sends the event
        // once the slow FFmpeg has written its output.
        auto started = std::chrono::steady_clock::now();
        WineOutcome r = runWindowsOnTerminal(consoleStateExe,
                                             {event, windowsPath(part), windowsPath(tool), "-y", "-ffmpeg", fake, "-j",
                                              c.jobs, windowsPath(dir / "a.mov"), windowsPath(dir / "b.mov")},
                                             {}, {}, &screen);
        std::printf("%s: whole run %.3f s\n", event.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        const std::string shown = screen.text();
        // From the event to the tool's end, as the helper measured it.
        const auto stopped = shown.find("stopped in ");
        ASSERT_NE(stopped, std::string::npos) << shown;
        std::printf("%s\n", shown.substr(stopped, shown.find('\n', stopped) - stopped).c_str());
        // STATUS_CONTROL_C_EXIT; Wine hands its low byte to the Linux side.
        EXPECT_EQ(r.exitCode, 0x3A) << shown;
        EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
        EXPECT_EQ(screen.colorOf("已中断"), yellow);
        EXPECT_EQ(shown.find("[##"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(pausePrompt), std::string::npos) << shown;
        EXPECT_EQ(readFile(dir / "b.m4a"), "the user's earlier b.m4a");
        EXPECT_FALSE(exists(part));
        EXPECT_FALSE(exists(dir / "a.m4a.part"));
        EXPECT_EQ(readFile(dir / "a.m4a"), c.aSlow ? std::string() : std::string(4096, 'm'));
        EXPECT_TRUE(processesWith({windowsPath(dir / "b.mov"), "-hide_banner"}).empty());
        EXPECT_TRUE(processesWith({windowsPath(dir / "a.mov"), "-hide_banner"}).empty());
    }
}

TEST(WindowsDroppedFiles, AllAreInputsOnAConsoleOfItsOwn) {
    for (bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "a console of its own" : "output on a pipe");
        ScratchFolder dir;
        dir.file("a.mp4");
        dir.file("b.m4a", "music I keep");
        const std::string log = windowsPath(dir / "args.log");
        std::vector<std::string> args{"-no-pause", "-ffmpeg", fake, windowsPath(dir / "a.mp4"),
                                      windowsPath(dir / "b.m4a")};
        WineSettings settings{{"FAKE_FFMPEG_ARGS_LOG=" + log}};
        WineOutcome r = alone ? runWindowsOnTerminal(tool, args, settings) : runWindows(tool, args, settings);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const std::string runs = readFile(dir / "args.log");
        if (alone) {
            EXPECT_EQ(countOf(runs, "--end--"), 2);
            EXPECT_EQ(readFile(dir / "b.m4a"), "music I keep");
            EXPECT_EQ(readFile(dir / "b_converted.m4a"), std::string(4096, 'm'));
        } else {
            EXPECT_EQ(countOf(runs, "--end--"), 1);
            EXPECT_EQ(readFile(dir / "b.m4a"), std::string(4096, 'm'));
        }
    }
}

TEST(WindowsConsoleGivenBack, ColoursAndTitleAsTheUserHadThem) {
    // One console for all three programs, as in a cmd window whose user
    // typed "color 1F" and "title ...".
    ScratchFolder dir;
    dir.file("a.mov");
    dir.file("a.mov.fake", "EXIT=1\n");  // a red line, then the yellow summary
    const std::string line = consoleState + " set 1F mine & " + windowsPath(tool) + " -no-pause -ffmpeg " + fake + " " +
                             windowsPath(dir / "a.mov") + " & " + consoleState + " show";
    TerminalScreen screen(120);
    WineOutcome r = runWindowsOnTerminal("cmd", {"/c", line}, {}, {}, &screen);
    const std::string shown = screen.text();
    EXPECT_NE(shown.find(failureSummary(0, 1)), std::string::npos) << shown;
    EXPECT_NE(shown.find("attributes=1F title=mine"), std::string::npos) << shown;
}

}  // namespace
