// Several conversions at once, as users meet it: a stand-in FFmpeg that
// sleeps and notes when it ran, the transcript of -j 1 against -j 3, a
// terminal where a later job finishes first, and a stop mid-batch.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_facts.h"
#include "tool_runner.h"

namespace {

void writeFileAt(const std::string& path, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the content is written
    // before the tool is started.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The most runs of the stand-in that were going at one moment, from its
// "<input> <start> <end>" lines.
int mostAtOnce(const std::string& log) {
    // Each run becomes two events, +1 at its start and -1 at its end, and the highest running sum
    // over time is the answer. Runs 0 to 1000 and 1000 to 2000 sort as +1, -1, +1, -1 and give 1,
    // not 2.
    std::vector<std::pair<long long, int>> events;
    std::istringstream lines(log);
    std::string input;
    long long start = 0, end = 0;
    // Extraction splits at white space, so the input paths in the log must not contain spaces.
    while (lines >> input >> start >> end) {
        events.emplace_back(start, 1);
        events.emplace_back(end, -1);
    }
    std::sort(events.begin(), events.end());  // an end before a start at the same moment
    int running = 0, most = 0;
    for (const auto& [when, change] : events) {
        running += change;
        most = std::max(most, running);
    }
    return most;
}

// n inputs in folder whose stand-in sleeps ms and notes its times.
std::vector<std::string> sleepyInputs(const std::string& folder, int n, int ms, const std::string& log) {
    std::vector<std::string> inputs;
    for (int i = 1; i <= n; ++i) {
        const std::string input = folder + "/clip" + std::to_string(i) + ".mov";
        writeFileAt(input, "video");
        writeFileAt(input + ".fake", "SLEEP_MS=" + std::to_string(ms) + "\nTIMES_LOG=" + log + "\n");
        inputs.push_back(input);
    }
    return inputs;
}

// The tool's fixed options come first, then the case's own, then the inputs in the order their
// jobs are numbered.
std::vector<std::string> toolArgs(std::vector<std::string> options, const std::vector<std::string>& inputs) {
    std::vector<std::string> args = {"-no-pause", "-ffmpeg", fakeFFmpeg};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
}

// The transcript with every elapsed time replaced by "T".
std::string elapsedMasked(std::string text) {
    const std::string mark = "，用时 ";
    // The mark itself stays in the text, so the search has to go on one position further or it
    // would find the same mark for ever.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const std::size_t from = at + mark.size();
        const std::size_t to = text.find('\n', from);
        // The time is taken to run to the end of its line. On a last line without a newline, to is
        // npos and replace limits the length to what is left.
        text.replace(from, to - from, "T");
    }
    return text;
}

// Counts the processors this process may run on, which can be fewer than the machine has, for
// example under taskset. If the mask cannot be read the answer is 1, and the test of the default
// is then skipped.
int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// A folder on a memory file system, which reports no seek penalty.
struct MemoryDir {
    std::string path;
    MemoryDir() {
        // A writable array and not a pointer to a literal, because mkdtemp puts the chosen name
        // over the X's. If it fails, path stays empty, which the test has to check before using
        // the folder.
        char name[] = "/dev/shm/sorbelitune-runner-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~MemoryDir() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

TEST(BatchRunner, RunsAsManyAtOnceAsAsked) {
    struct OverlapCase {
        const char* jobs;
        int expected;
    };
    // Four inputs of one second each must overlap by exactly the number asked for: the log shows a
    // peak of 1 for "-j 1" and 2 for "-j 2". Each case has its own folder, so the second does not
    // read the times of the first.
    for (const OverlapCase& c : {OverlapCase{"1", 1}, OverlapCase{"2", 2}}) {
        SCOPED_TRACE(c.jobs);
        ScratchDir dir;
        const std::string log = dir / "times.log";
        RunOutcome r = runTool(toolArgs({"-j", c.jobs}, sleepyInputs(dir.path, 4, 1000, log)));
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(countOf(readFile(log), "\n"), 4);
        EXPECT_EQ(mostAtOnce(readFile(log)), c.expected) << readFile(log);
    }
}

TEST(BatchRunner, ByDefaultRunsOnEveryProcessorOfADiskWithoutSeeking) {
    struct stat info {};
    if (::stat("/dev/shm", &info) != 0) GTEST_SKIP() << "no memory file system at /dev/shm";
    if (usableProcessors() < 2) GTEST_SKIP() << "a single processor: the default is one at a time";
    MemoryDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/times.log";
    // Twice as many inputs as processors, so that the upper limit is really put to the test: with
    // 4 processors there are 8 jobs, and a fifth at the same moment would fail. The lower bound
    // asks merely for some overlap, not for every processor to be busy at once.
    RunOutcome r = runTool(toolArgs({}, sleepyInputs(dir.path, 2 * usableProcessors(), 1000, log)));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_GE(mostAtOnce(readFile(log)), 2) << readFile(log);
    EXPECT_LE(mostAtOnce(readFile(log)), usableProcessors()) << readFile(log);
}

// Four jobs: the first slow, the second fails at once, the last two quick;
// with several at once the later ones end long before the first.
struct MixedBatch {
    ScratchDir dir;
    std::vector<std::string> inputs;
    MixedBatch() {
        inputs = {dir.file("slow.mov"), dir.file("broken.mov"), dir.file("quick.mov"), dir.file("last.mov")};
        // The doubled backslashes reach the settings file as the two characters \n and \r; a real
        // newline ends each setting. A duration of 10 s and a time of 5 s are what make the bar
        // show 50.0%.
        dir.file("slow.mov.fake",
                 "SLEEP_MS=800\nSTDERR=  Duration: 00:00:10.00, start: 0\\nInput #0, mov\\n"
                 "size=1kB time=00:00:05.00 speed=2x\\rslow says hello\\n\n");
        dir.file("broken.mov.fake",
                 "EXIT=1\nOUTPUT=none\nSTDERR=broken.mov: Invalid data found when processing input\\n\n");
        dir.file("quick.mov.fake", "STDERR=quick line one\\nquick line two\\n\n");
        dir.file("last.mov.fake", "SLEEP_MS=100\nSTDERR=last says bye\\n\n");
    }
    // Can be called more than once on the same inputs, which is how two values of -j are compared.
    RunOutcome run(std::vector<std::string> options) {
        return runTool(toolArgs(std::move(options), inputs), RunSettings{.cwd = dir.path});
    }
};

TEST(BatchRunner, OffATerminalTheTranscriptIsThatOfOneAtATime) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "plain");
        MixedBatch batch;
        std::vector<std::string> extra = verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{};
        std::vector<std::string> one = {"-j", "1"}, three = {"-j", "3"};
        one.insert(one.end(), extra.begin(), extra.end());
        three.insert(three.end(), extra.begin(), extra.end());
        // The run with one job at a time is the reference. It is checked by itself for its
        // failure, its summary and, with -v, its diagnostic lines, so that two equally empty
        // transcripts could not pass as equal.
        RunOutcome inTurn = batch.run(one);
        RunOutcome sideBySide = batch.run(three);
        // One broken input of four is enough for exit code 1, although the other three are
        // converted.
        EXPECT_EQ(inTurn.exitCode, 1);
        EXPECT_EQ(sideBySide.exitCode, 1);
        EXPECT_NE(inTurn.out.find("[失败]"), std::string::npos) << inTurn.out;
        EXPECT_NE(inTurn.out.find(failureSummary(3, 1)), std::string::npos) << inTurn.out;
        if (verbose) {
            EXPECT_NE(inTurn.out.find("    quick line two\n"), std::string::npos) << inTurn.out;
        }
        // Elapsed times are the one difference allowed in the output; the error stream is compared
        // as it is.
        EXPECT_EQ(elapsedMasked(sideBySide.out), elapsedMasked(inTurn.out));
        EXPECT_EQ(sideBySide.err, inTurn.err);
    }
}

TEST(BatchRunner, AJobThatEndedFirstIsShownInItsTurn) {
    MixedBatch batch;
    RunOutcome r = runToolOnPty(toolArgs({"-j", "4"}, batch.inputs), RunSettings{.cwd = batch.dir.path});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::size_t slowHeader = r.out.find("[1/4] slow.mov");
    // This bar proves that the first job was drawn live on the terminal while the others ran: 5 s
    // of 10 s, half of the cells filled.
    const std::size_t slowBar = r.out.find("\r      [#############.............]  50.0%");
    // The searches for "[OK]" start at the job's own header, because three jobs print the same
    // mark.
    const std::size_t slowResult = r.out.find("[OK]", slowHeader);
    const std::size_t brokenHeader = r.out.find("[2/4] broken.mov");
    const std::size_t brokenResult = r.out.find("[失败]");
    const std::size_t quickHeader = r.out.find("[3/4] quick.mov");
    const std::size_t quickResult = r.out.find("[OK]", quickHeader);
    const std::size_t lastHeader = r.out.find("[4/4] last.mov");
    // Only the end of the chain needs an ASSERT. npos is the largest value, so an earlier text
    // that is missing makes one of the comparisons below fail by itself.
    ASSERT_NE(lastHeader, std::string::npos) << r.out;
    EXPECT_LT(slowHeader, slowBar) << r.out;
    EXPECT_LT(slowBar, slowResult) << r.out;
    EXPECT_LT(slowResult, brokenHeader) << r.out;
    EXPECT_LT(brokenHeader, brokenResult) << r.out;
    EXPECT_LT(brokenResult, quickHeader) << r.out;
    EXPECT_LT(quickResult, lastHeader) << r.out;
    EXPECT_EQ(countOf(r.out, "[OK]"), 3) << r.out;
    EXPECT_NE(r.out.find(failureSummary(3, 1)), std::string::npos) << r.out;
}

TEST(BatchRunner, HeldLinesPastTheCapAreCountedNotKept) {
    ScratchDir dir;
    const std::string first = dir.file("first.mov"), chatty = dir.file("chatty.mov");
    // The first job stays on screen until the chatty one has landed: all of
    // its 400 KiB of diagnostic lines arrive while they can only be held.
    dir.file("first.mov.fake", "WAIT_FOR=" + (dir / "chatty.m4a") + "\n");
    std::string lines;
    // Each line is a little under 100 bytes, so this makes somewhat more than 4,000 lines, well
    // past what may be held.
    for (int i = 0; lines.size() < 400 * 1024; ++i)
        lines += "chatty line " + std::to_string(i) + " " + std::string(80, 'x') + "\n";
    dir.file("chatty.txt", lines);
    dir.file("chatty.mov.fake", "STDERR_FILE=" + (dir / "chatty.txt") + "\n");
    RunOutcome r = runTool(toolArgs({"-j", "2", "-v"}, {first, chatty}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("    chatty line 0 "), std::string::npos);
    const std::size_t note = r.out.find("行输出超出保留上限，未显示）\n");
    ASSERT_NE(note, std::string::npos);
    // The limit is on the whole transcript, 300 KiB against 400 KiB of diagnostic lines fed in.
    EXPECT_LT(r.out.size(), 300u * 1024) << "held output past the cap";
    // The note belongs to the second job, so it has to come before the "[OK]" that follows the
    // "[2/2]" header.
    EXPECT_LT(note, r.out.find("[OK]", r.out.find("[2/2]")));
}

TEST(BatchRunner, FFmpegThatCannotStartIsSaidOnceAndNothingMoreStarts) {
    ScratchDir dir;
    // The file gets the execute bit but holds no program, so it is found and accepted as a file
    // and fails only when it is started.
    const std::string broken = dir.file("ffmpeg", "not a program");
    ::chmod(broken.c_str(), 0755);
    std::vector<std::string> args = {"-no-pause", "-ffmpeg", broken, "-j", "3"};
    for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov"}) args.push_back(dir.file(name));
    RunOutcome r = runTool(args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // Three workers may meet the same broken program, yet one failure is printed and no second
    // header appears. The summary still counts all four inputs as failed, including those that
    // were not tried.
    EXPECT_EQ(countOf(r.out, "[失败]"), 1) << r.out;
    EXPECT_EQ(r.out.find("[2/4]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(failureSummary(0, 4)), std::string::npos) << r.out;
}

// Processes whose command line names the text (a stand-in FFmpeg at work).
int countProcessesWith(const std::string& text) {
    int found = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only the directories of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string commandLine = readFile(entry.path().string() + "/cmdline");
        // The folder's name alone is not enough, since the tool's own command line names it as
        // well; "-hide_banner" narrows the count to the FFmpeg runs. The zero bytes between the
        // arguments do not disturb the search.
        if (commandLine.find(text) != std::string::npos && commandLine.find("-hide_banner") != std::string::npos) {
            ++found;
        }
    }
    return found;
}

TEST(BatchRunner, AnInterruptionStopsEveryRunningJob) {
    ScratchDir dir;
    const std::string a = dir.file("a.mov"), b = dir.file("b.mov"), c = dir.file("c.mov");
    // An output from before the run. Even with -y it may be replaced only by a finished
    // conversion, so it has to survive the interruption with its content intact.
    dir.file("b.m4a", "the user's earlier b.m4a");
    for (const char* name : {"a.mov.fake", "b.mov.fake"}) dir.file(name, "SLEEP_MS=60000\n");
    RunSettings settings;
    settings.newSession = true;
    settings.killSignal = SIGINT;
    settings.killGroup = true;
    const std::string aPart = dir / "a.m4a.part", bPart = dir / "b.m4a.part";
    settings.killWhen = [&] { return readFile(aPart).size() == 4096 && readFile(bPart).size() == 4096; };
    RunOutcome r = runToolOnPty(toolArgs({"-j", "2", "-y"}, {a, b, c}), settings);
    EXPECT_TRUE(r.killed);
    // The tool must end by the signal itself and not by an exit code.
    EXPECT_EQ(r.signal, SIGINT) << r.out;
    EXPECT_LT(r.stopSeconds, 20.0);  // stopped, not waited out: the stand-ins wait 60 s
    EXPECT_EQ(countProcessesWith(dir.path), 0);
    EXPECT_FALSE(fileExists(aPart));
    EXPECT_FALSE(fileExists(bPart));
    EXPECT_FALSE(fileExists(dir / "a.m4a"));
    EXPECT_FALSE(fileExists(dir / "c.m4a"));
    EXPECT_EQ(readFile(dir / "b.m4a"), "the user's earlier b.m4a");
    // c.mov never started, as both workers were busy, but it is counted as unfinished with the two
    // that were stopped.
    EXPECT_NE(r.out.find("已中断: 完成 0 个，未完成 3 个。"), std::string::npos) << r.out;
}

TEST(BatchRunner, AJobThatFinishedInTheBackgroundIsShownAfterAnInterruption) {
    ScratchDir dir;
    const std::string a = dir.file("a.mov"), b = dir.file("b.mov"), c = dir.file("c.mov");
    // b.mov ends at once; c.mov then takes its worker and waits too.
    for (const char* name : {"a.mov.fake", "c.mov.fake"}) dir.file(name, "SLEEP_MS=60000\n");
    RunSettings settings;
    settings.newSession = true;
    settings.killSignal = SIGINT;
    settings.killGroup = true;
    const std::string aPart = dir / "a.m4a.part", bDone = dir / "b.m4a", cPart = dir / "c.m4a.part";
    // Three conditions fix the moment: a.mov still holds the screen, b.mov has its final name, and
    // c.mov has begun on the worker that b.mov left. Without the second there would be no finished
    // result to show.
    settings.killWhen = [&] {
        return readFile(aPart).size() == 4096 && readFile(bDone).size() == 4096 && readFile(cPart).size() == 4096;
    };
    RunOutcome r = runToolOnPty(toolArgs({"-j", "2"}, {a, b, c}), settings);
    EXPECT_TRUE(r.killed);
    EXPECT_EQ(r.signal, SIGINT) << r.out;
    // b.mov's result, in its turn, before the yellow line that counts it.
    const std::size_t shown = r.out.find("[2/3] b.mov\n      -> " + bDone + "\n\x1b[92m      [OK] 4.0 KB");
    const std::size_t stopped = r.out.find("已中断: 完成 1 个，未完成 2 个。");
    EXPECT_NE(shown, std::string::npos) << r.out;
    EXPECT_NE(stopped, std::string::npos) << r.out;
    EXPECT_LT(shown, stopped);
    // c.mov was running, but only in the background, so its header is not printed after the stop.
    EXPECT_EQ(r.out.find("[3/3]"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(bDone), std::string(4096, 'm'));
    EXPECT_FALSE(fileExists(aPart));
}

TEST(BatchRunner, AnInterruptionReachesMoreFFmpegsThanTheFirstListHeld) {
    // Beyond the 64 children the list once held: one left off it kept the
    // whole batch waiting for its 60 s, and ran on after the tool.
    constexpr int count = 70;
    ScratchDir dir;
    std::vector<std::string> inputs, parts;
    for (int i = 0; i < count; ++i) {
        const std::string name = "v" + std::to_string(i);
        inputs.push_back(dir.file(name + ".mov"));
        dir.file(name + ".mov.fake", "SLEEP_MS=60000\n");
        parts.push_back(dir / (name + ".m4a.part"));
    }
    RunSettings settings;
    settings.newSession = true;
    settings.killSignal = SIGINT;
    settings.killGroup = true;
    // Every one of the 70 must be running before the signal is sent, since a job that had not
    // started would prove nothing about reaching them all.
    settings.killWhen = [&] {
        return std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return readFile(p).size() == 4096; });
    };
    RunOutcome r = runToolOnPty(toolArgs({"-j", std::to_string(count)}, inputs), settings);
    EXPECT_TRUE(r.killed);
    EXPECT_EQ(r.signal, SIGINT) << r.out;
    EXPECT_LT(r.stopSeconds, 20.0);
    EXPECT_EQ(countProcessesWith(dir.path), 0);
    for (const std::string& part : parts) EXPECT_FALSE(fileExists(part)) << part;
}

}  // namespace
