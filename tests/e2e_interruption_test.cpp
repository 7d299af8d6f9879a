// The built tool stopped mid-batch on a pseudo-terminal, in a session of its
// own as a terminal window started for it: by Ctrl+C to its process group,
// SIGTERM or SIGHUP to it alone, and killed outright. A stand-in FFmpeg
// writes its output and then waits.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

const std::string older = "the user's earlier b.m4a";

// Processes whose command line names the path (a stand-in FFmpeg at work).
std::vector<int> processesWith(const std::string& text) {
    std::vector<int> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = readFile(entry.path().string() + "/cmdline");
        if (commandLine.find(text) != std::string::npos && commandLine.find("-hide_banner") != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// a.mov converts at once; b.mov's FFmpeg writes b.m4a.part and then waits,
// over an older b.m4a.
struct StoppedBatch {
    ScratchDir dir;
    std::string a = dir.file("a.mov"), b = dir.file("b.mov");

    explicit StoppedBatch(const std::string& slowSettings = "") {
        dir.file("b.m4a", older);
        dir.file("b.mov.fake",
                 "STDERR=  Duration: 00:01:00.00, start: 0\\nsize=1kB time=00:00:05.00 speed=2x\\r\n"
                 "SLEEP_MS=60000\n" +
                     slowSettings);
    }
    RunOutcome run(int sig, bool group, bool ownSession = true) {
        RunSettings settings;
        settings.newSession = ownSession;
        settings.killSignal = sig;
        settings.killGroup = group;
        const std::string part = dir / "b.m4a.part";
        settings.killWhen = [part] { return readFile(part).size() == 4096; };
        // b.m4a exists: -y lets the batch run without the question.
        return runToolOnPty({"-y", "-ffmpeg", fakeFFmpeg, a, b}, settings);
    }
    void expectCleanStop(const RunOutcome& r, int sig) {
        EXPECT_TRUE(r.killed);
        EXPECT_EQ(r.signal, sig) << r.out;
        // The stand-in waits 60 s: well under that proves it was stopped, not
        // waited out (bench/stop_bench.py measures how fast).
        EXPECT_LT(r.stopSeconds, 20.0);
        EXPECT_TRUE(processesWith(b).empty());
        EXPECT_EQ(readFile(dir / "b.m4a"), older);
        EXPECT_FALSE(fileExists(dir / "b.m4a.part"));
        EXPECT_EQ(readFile(dir / "a.m4a"), std::string(4096, 'm'));
        // The progress line erased, one yellow line, the terminal given back,
        // and no pause.
        EXPECT_NE(r.out.find("\r      [##....."), std::string::npos) << r.out;
        const std::string erase = "\r" + std::string(58, ' ') + "\r";
        const std::string batchTitleGone = "\x1b]0;sorbelitune 1.0.0 - 视频转 M4A\x07";
        EXPECT_TRUE(
            r.out.ends_with(erase + batchTitleGone + "\n\x1b[93m已中断: 完成 1 个，未完成 1 个。\n\x1b[0m\x1b[23;0t"))
            << r.out;
        EXPECT_EQ(r.out.find("按回车键退出"), std::string::npos);
    }
};

TEST(Interruption, EachStopSignalEndsTheBatchCleanly) {
    struct StopCase {
        const char* name;
        int sig;
        bool group;
    };
    const StopCase cases[] = {
        {"Ctrl+C to the terminal's group", SIGINT, true},
        {"SIGTERM to the tool alone", SIGTERM, false},
        {"SIGHUP to the tool alone", SIGHUP, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoppedBatch batch;
        RunOutcome r = batch.run(c.sig, c.group);
        batch.expectCleanStop(r, c.sig);
    }
}

TEST(Interruption, AnFFmpegThatIgnoresThePoliteStopIsKilled) {
    StoppedBatch batch("IGNORE_STOP=1\n");
    RunOutcome r = batch.run(SIGTERM, false);
    batch.expectCleanStop(r, SIGTERM);
}

TEST(Interruption, FFmpegDiesWithAToolKilledOutright) {
    // Not a session leader: no hang-up from the terminal ends FFmpeg here.
    StoppedBatch batch;
    RunOutcome r = batch.run(SIGKILL, false, false);
    EXPECT_EQ(r.signal, SIGKILL);
    std::vector<int> left = processesWith(batch.b);
    for (int i = 0; i < 300 && !left.empty(); ++i) {
        usleep(100'000);
        left = processesWith(batch.b);
    }
    EXPECT_TRUE(left.empty());
    for (int pid : left) kill(pid, SIGKILL);
    // Nothing under a final name was touched; at worst a .part is left.
    EXPECT_EQ(readFile(batch.dir / "b.m4a"), older);
}

}  // namespace
