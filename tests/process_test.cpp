#include "system/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool_runner.h"

namespace {

std::string readAll(ChildProcess& child) {
    std::string out;
    char buffer[4096];
    long n;
    while ((n = child.readPipe(buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// Starts the fake FFmpeg with "-i <input>" so that it reads "<input>.fake".
std::expected<ChildProcess, std::string> startFake(const ScratchDir& scratch, const std::string& settings,
                                                   std::vector<std::string> extra = {}) {
    std::string input = scratch.file("in.mov");
    scratch.file("in.mov.fake", settings);
    std::vector<std::string> args{"-i", input};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(scratch / "out.m4a");
    return startChild(FAKE_FFMPEG_BINARY, args);
}

TEST(Process, PassesArgumentsUntouchedAndReportsTheExitCode) {
    ScratchDir scratch;
    std::string log = scratch / "args.log";
    std::vector<std::string> odd{"a b", "\"quoted\"", "$HOME", "; rm -rf x", "*", ""};
    auto child = startFake(scratch, "ARGS_LOG=" + log + "\nSTDERR=line one\\nline two\\n\nEXIT=3\n", odd);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(readAll(*child), "line one\nline two\n");
    ChildExit exit = child->wait();
    EXPECT_FALSE(exit.waitFailed);
    ASSERT_TRUE(exit.exitCode);
    EXPECT_EQ(*exit.exitCode, 3u);
    EXPECT_FALSE(exit.signal);
    EXPECT_FALSE(exit.success());

    std::string expected = "-i\n" + scratch / "in.mov" + "\n";
    for (const std::string& arg : odd) expected += arg + "\n";
    expected += scratch / "out.m4a" + "\n--end--\n";
    EXPECT_EQ(readFile(log), expected);
}

TEST(Process, ExitZeroIsSuccess) {
    ScratchDir scratch;
    auto child = startFake(scratch, "OUTPUT=none\n");
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(readAll(*child), "");
    EXPECT_TRUE(child->wait().success());
}

TEST(Process, SignalDeathNamesTheSignal) {
    ScratchDir scratch;
    auto child = startFake(scratch, "SIGNAL=9\n");
    ASSERT_TRUE(child) << child.error();
    ChildExit exit = child->wait();
    EXPECT_FALSE(exit.exitCode);
    ASSERT_TRUE(exit.signal);
    EXPECT_EQ(*exit.signal, SIGKILL);
    EXPECT_NE(exit.message.find("SIGKILL"), std::string::npos) << exit.message;
    EXPECT_FALSE(exit.success());
}

TEST(Process, StopEndsAChildThatIgnoresThePoliteSignals) {
    ScratchDir scratch;
    // Ready once its first line is out; it would then sleep for a minute.
    auto child = startFake(scratch, "IGNORE_STOP=1\nSTDERR=ready\\n\nSLEEP_MS=60000\n");
    ASSERT_TRUE(child) << child.error();
    char buffer[6];
    ASSERT_EQ(child->readPipe(buffer, sizeof buffer), 6);
    child->stop();
    ChildExit exit = child->wait();
    ASSERT_TRUE(exit.signal);
    EXPECT_EQ(*exit.signal, SIGKILL);
    child->stop();  // once waited for, nothing more happens
}

TEST(Process, StartFailureNamesTheProgramAndTheCause) {
    ScratchDir scratch;
    std::string missing = scratch / "no-such-ffmpeg";
    auto absent = startChild(missing, {"-version"});
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.error().find(missing), std::string::npos) << absent.error();
    EXPECT_NE(absent.error().find("文件或文件夹不存在"), std::string::npos) << absent.error();

    std::string plain = scratch.file("not-executable", "#!/bin/sh\n");
    chmod(plain.c_str(), 0644);
    auto refused = startChild(plain, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("没有权限"), std::string::npos) << refused.error();
}

TEST(Process, StandardStreamsAreNullAndNoOtherPipeLeaks) {
    // While one child's pipe is open, a second child lists its own descriptors:
    // the first pipe must not be among them. Each line is redirected on its
    // own: redirecting the whole loop would move the shell's own descriptor 1.
    ScratchDir scratch;
    auto first = startFake(scratch, "SLEEP_MS=2000\n");
    ASSERT_TRUE(first) << first.error();
    struct stat pipeInfo;
    ASSERT_EQ(fstat(first->pipeFd, &pipeInfo), 0);
    std::string firstPipe = "pipe:[" + std::to_string(pipeInfo.st_ino) + "]";

    // A descriptor opened without close-on-exec, as a parent process may hand down.
    std::string strayPath = scratch.file("stray");
    int stray = ::open(strayPath.c_str(), O_RDONLY);
    ASSERT_GE(stray, 0);

    auto second = startChild(
        "/bin/sh", {"-c", "for f in /proc/$$/fd/*; do printf '%s %s\\n' \"${f##*/}\" \"$(readlink $f)\" >&2; done"});
    ASSERT_TRUE(second) << second.error();
    // A leading newline so that every check matches whole lines ("1 ..." must
    // not be found inside "11 ...").
    std::string listing = "\n";
    listing += readAll(*second);
    EXPECT_TRUE(second->wait().success());
    EXPECT_NE(listing.find("\n0 /dev/null\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n1 /dev/null\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n2 pipe:["), std::string::npos) << listing;
    EXPECT_EQ(listing.find(firstPipe), std::string::npos) << listing;
    EXPECT_EQ(listing.find(strayPath), std::string::npos) << listing;
    ::close(stray);

    ::kill(static_cast<pid_t>(first->pid), SIGKILL);
    EXPECT_EQ(first->wait().signal, SIGKILL);
}

TEST(Process, ChildStartsWithDefaultSignalsWhateverThisProcessChanged) {
    ScratchDir scratch;
    int status = inChild([&] {
        signal(SIGINT, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        // exec: the shell blocks every signal for a moment around a fork of its
        // own, so only a program that replaced it shows what it was given.
        auto child = startChild("/bin/sh", {"-c", "exec grep -E '^Sig(Ign|Blk)' /proc/self/status >&2"});
        if (!child) return 2;
        std::string seen = readAll(*child);
        child->wait();
        return seen == "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n" ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Process, CapturesStandardOutputWithErrorsOnNull) {
    auto child =
        startChild("/bin/sh", {"-c", "echo out; echo err >&2; readlink /proc/$$/fd/2"}, ChildPipe::standardOutput);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(readAll(*child), "out\n/dev/null\n");
    EXPECT_TRUE(child->wait().success());
}

// A dialog's answer and its complaints, each on its own pipe; much on the
// error pipe never holds up the answer.
TEST(Process, CapturesStandardOutputAndErrorsApart) {
    auto child =
        startChild("/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' e >&2; echo out; echo err >&2; exit 1"},
                   ChildPipe::standardOutputAndError);
    ASSERT_TRUE(child) << child.error();
    ASSERT_GE(child->errorPipeFd, 0);
    std::string errors;
    char buffer[4096];
    long n;
    while ((n = ::read(child->errorPipeFd, buffer, sizeof buffer)) > 0)
        errors.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(readAll(*child), "out\n");
    EXPECT_EQ(errors, std::string(200000, 'e') + "err\n");
    EXPECT_EQ(child->wait().exitCode, 1u);
    EXPECT_EQ(child->errorPipeFd, -1);
}

TEST(Process, ChildDiesWithAParentKilledOutright) {
    // The parent, a process of its own here, starts a long child and is
    // killed; the kernel then ends the child too.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t parent = fork();
    if (parent == 0) {
        auto child = startChild("/bin/sleep", {"60"});
        pid_t pid = child ? static_cast<pid_t>(child->pid) : 0;
        [[maybe_unused]] auto n = write(pipeFds[1], &pid, sizeof pid);
        pause();
        _exit(0);
    }
    close(pipeFds[1]);
    pid_t sleeper = 0;
    ASSERT_EQ(read(pipeFds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    close(pipeFds[0]);
    ASSERT_GT(sleeper, 0);
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 1500 && !gone; ++i) {
        // Reaped by init once dead; a zombie counts as gone too.
        std::string status = readFile("/proc/" + std::to_string(sleeper) + "/stat");
        gone = status.empty() || status.find(") Z") != std::string::npos;
        if (!gone) usleep(20'000);
    }
    EXPECT_TRUE(gone);
    if (!gone) kill(sleeper, SIGKILL);
}

TEST(Process, DestructorReapsAnUnwaitedChild) {
    ScratchDir scratch;
    pid_t pid = 0;
    {
        auto child = startFake(scratch, "STDERR=unread\\n\n");
        ASSERT_TRUE(child) << child.error();
        pid = static_cast<pid_t>(child->pid);
        ChildProcess moved = std::move(*child);
        EXPECT_EQ(child->pid, 0);
        EXPECT_EQ(child->pipeFd, -1);
    }
    // Reaped already: the pid is no longer our child.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Process, SecondWaitFailsWithoutBlocking) {
    ScratchDir scratch;
    auto child = startFake(scratch, "");
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->wait().success());
    ChildExit again = child->wait();
    EXPECT_TRUE(again.waitFailed);
    EXPECT_FALSE(again.message.empty());
}

}  // namespace
