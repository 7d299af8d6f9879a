// Child processes on Windows: the command line survives hostile arguments,
// the child sees NUL on standard input and output and inherits nothing but
// the pipe, exit codes keep all 32 bits, and batch files are refused.
#include "system/process.h"

#include <gtest/gtest.h>

#include <io.h>

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "convert/convert.h"
#include "expected_facts.h"
#include "ffmpeg/diagnose.h"
#include "windows_test_support.h"

namespace {

using wintest::EnvironmentChange;
using wintest::helperProgram;
using wintest::ScratchDir;

struct ChildRun {
    std::string err;
    ChildExit exit;
};

ChildRun runChild(const std::string& program, const std::vector<std::string>& args) {
    auto child = startChild(program, args);
    if (!child) return {"<start failed: " + child.error() + ">", {}};
    ChildRun run;
    char buffer[4096];
    for (long n; (n = child->readPipe(buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(n));
    run.exit = child->wait();
    return run;
}

std::string hexUnits(const std::string& arg) {
    std::string hex;
    char unit[8];
    for (char16_t u : toUTF16(arg)) {
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(u));
        hex += unit;
    }
    return hex;
}

TEST(StartChild, HostileArgumentsArriveExactly) {
    const std::vector<std::string> args = {
        "a b",
        "tab\there",
        "say \"hi\"",
        "\"",
        "trailing\\",
        "trailing space\\",
        "\\\\server\\share\\",
        "a\\\\\"b",
        "中文 视频.mp4",
        "𝄞",
        "",
        "  ",
        "-b:a",
        "x\"\"y",
    };
    ChildRun run = runChild(helperProgram("test_child.exe"), args);
    std::string expected;
    for (const auto& arg : args) expected += "arg: " + hexUnits(arg) + "\n";
    EXPECT_TRUE(run.err.starts_with(expected)) << run.err;
    EXPECT_TRUE(run.exit.success()) << run.exit.message;
}

TEST(StartChild, StandardInputAndOutputAreTheNullDevice) {
    ChildRun run = runChild(helperProgram("test_child.exe"), {});
    EXPECT_NE(run.err.find("stdin: ok 0\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("stdout: ok 1\n"), std::string::npos) << run.err;
}

// A dialog's way: its answer on one pipe, its complaints on another.
TEST(StartChild, StandardOutputAndErrorEachOnAPipe) {
    auto child = startChild(helperProgram("test_child.exe"), {"a"}, ChildPipe::standardOutputAndError);
    ASSERT_TRUE(child) << child.error();
    ASSERT_GE(child->errorPipeFd, 0);
    std::string out, errors;
    char buffer[4096];
    for (int n; (n = _read(child->errorPipeFd, buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<std::size_t>(n));
    for (long n; (n = child->readPipe(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    EXPECT_TRUE(child->wait().success());
    EXPECT_EQ(out, "x");
    EXPECT_TRUE(errors.starts_with("arg: " + hexUnits("a") + "\nstdin: ok 0\nstdout: ok 1\n")) << errors;
}

TEST(StartChild, InheritsOnlyThePipe) {
    // Handles that the child could inherit; the last one is the probe.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    std::vector<HANDLE> events;
    for (int i = 0; i < 40; ++i) events.push_back(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    EnvironmentChange probe("TEST_CHILD_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(events.back())));
    ChildRun run = runChild(helperProgram("test_child.exe"), {});
    for (HANDLE e : events) CloseHandle(e);
    EXPECT_NE(run.err.find("handle: closed\n"), std::string::npos) << run.err;
}

TEST(StartChild, ExitCodeKeepsAll32Bits) {
    for (std::string code : {"1", "4294967295"}) {
        EnvironmentChange exit("TEST_CHILD_EXIT", code);
        ChildRun run = runChild(helperProgram("test_child.exe"), {});
        ASSERT_TRUE(run.exit.exitCode.has_value()) << run.exit.message;
        EXPECT_EQ(std::to_string(*run.exit.exitCode), code);
        EXPECT_EQ(describeFailure(run.exit, {}), ffmpegExitCodeReason(code));
    }
}

TEST(StartChild, FailuresCarryTheProgramAndTheSystemText) {
    ScratchDir dir;
    auto missing = startChild(dir / "no such.exe", {"x"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("无法启动 " + (dir / "no such.exe") + ": ")) << missing.error();
    EXPECT_GT(missing.error().size(), ("无法启动 " + (dir / "no such.exe") + ": ").size());

    // A program file that is no program: the system's text has an insert
    // for the name, which must not show.
    for (const std::string& content : {std::string(), std::string("not a program\r\n")}) {
        std::string broken = dir.file(content.empty() ? "empty.exe" : "text.exe", content);
        auto refused = startChild(broken, {"x"});
        ASSERT_FALSE(refused.has_value()) << content;
        EXPECT_TRUE(refused.error().starts_with("无法启动 " + broken + ": ")) << refused.error();
        EXPECT_GT(refused.error().size(), ("无法启动 " + broken + ": ").size());
        EXPECT_EQ(refused.error().find("%1"), std::string::npos) << refused.error();
    }

    for (std::string name : {"ffmpeg.bat", "ffmpeg.CMD", "ffmpeg.bat. "}) {
        std::string batch = dir.file(name, "@echo off\r\n");
        auto refused = startChild(batch, {"a&b"});
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_NE(refused.error().find("批处理文件"), std::string::npos) << refused.error();
    }
}

TEST(StartChild, StopEndsTheChildAtOnce) {
    EnvironmentChange sleep("TEST_CHILD_SLEEP_MS", "60000");
    auto child = startChild(helperProgram("test_child.exe"), {"x"});
    ASSERT_TRUE(child.has_value()) << child.error();
    // Its first line says it runs; then it would sleep for a minute.
    char first[4];
    ASSERT_GT(child->readPipe(first, sizeof first), 0);
    child->stop();
    ChildExit exit = child->wait();
    ASSERT_TRUE(exit.exitCode.has_value()) << exit.message;
    EXPECT_EQ(*exit.exitCode, 1u);
    child->stop();  // once waited for, nothing more happens
}

TEST(RunConvert, FollowsAFakeFFmpegToTheEnd) {
    ScratchDir dir;
    // About 1.3 MB of progress lines: more than a pipe holds.
    std::string input = dir.file("输入 视频.mov");
    dir.file("输入 视频.mov.fake", "PROGRESS_LINES=20000\nSTDERR=Input #0, 中文\\nStream #0:0\\n\n");
    Job job{input, dir / "输出 音频.m4a", "128k"};
    int reports = 0;
    Progress last;
    ConvertResult result = runConvert(helperProgram("fake_ffmpeg.exe"), job, false,
                                      [&](const Progress& p) {
                                          ++reports;
                                          last = p;
                                      },
                                      {});
    EXPECT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    EXPECT_EQ(result.size, 4096);
    EXPECT_EQ(reports, 20000);
    EXPECT_EQ(last.speed, "12.3x");
    EXPECT_EQ(result.tail, (std::vector<std::string>{"Input #0, 中文", "Stream #0:0"}));
    EXPECT_TRUE(statIsFile(job.output));
}

TEST(RunConvert, AWrongFirstPickIsEndedAndTheChosenTrackRunsOnce) {
    ScratchDir dir;
    std::string input = dir.file("第1集.mkv");
    const std::string log = dir / "args.log";
    const std::string times = dir / "times.log";
    // The first pick (the first sound track) would run for a minute.
    dir.file("第1集.mkv.fake",
             "STDERR=Input #0, matroska,webm, from 'x':\\n"
             "  Stream #0:0(chi): Audio: aac (LC), 48000 Hz, stereo, fltp (default)\\n"
             "  Stream #0:1(jpn): Audio: aac (LC), 48000 Hz, stereo, fltp\\n"
             "Stream mapping:\\n\nSLEEP_MS@0:a:0=60000\nARGS_LOG=" +
                 log + "\nTIMES_LOG=" + times + "\n");
    Job job{input, dir / "第1集.m4a", "128k"};
    job.copyAac = true;
    job.track = TrackChoice{0, {"jpn"}};
    ConvertResult result = runConvert(helperProgram("fake_ffmpeg.exe"), job, false, {}, {});
    ASSERT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    EXPECT_TRUE(result.copied);
    auto withoutCR = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    EXPECT_EQ(withoutCR(wintest::readAll(log)),
              argumentsLog(ffmpegCopyArguments(input, 0, dir / "第1集.m4a.part")) +
                  argumentsLog(ffmpegCopyArguments(input, 1, dir / "第1集.m4a.part")));
    // Only the second run ended by itself.
    const std::string ended = wintest::readAll(times);
    EXPECT_EQ(std::count(ended.begin(), ended.end(), '\n'), 1) << ended;
    EXPECT_TRUE(statIsFile(job.output));
    EXPECT_FALSE(statIsFile(job.output + ".part"));
}

TEST(RunConvert, ExplainsAFailedRun) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    dir.file("a.mov.fake", "EXIT=1\nOUTPUT=none\nSTDERR=" + input + ": Permission denied\\n\n");
    ConvertResult result = runConvert(helperProgram("fake_ffmpeg.exe"), {input, dir / "a.m4a", "128k"}, false, {}, {});
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    EXPECT_EQ(result.error, noPermissionReason);
    EXPECT_EQ(result.size, 0);
}

}  // namespace
