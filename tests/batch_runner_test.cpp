#include "batch/batch_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "expected_facts.h"
#include "recording_reporter.h"
#include "tool_runner.h"

namespace {

// The log with each elapsed time replaced by "T".
std::vector<std::string> withoutTimes(std::vector<std::string> log) {
    const std::string mark = "，用时 ";
    for (std::string& entry : log) {
        const std::size_t at = entry.find(mark);
        // The time ends its entry, so everything after the mark is replaced. Entries without the
        // mark stay as they are.
        if (at != std::string::npos) entry.replace(at + mark.size(), std::string::npos, "T");
    }
    return log;
}

// Four jobs settled every way: one lands, one fails in FFmpeg, one keeps its
// output, one was refused before the batch.
struct SettledEveryWay {
    // The inputs and outputs of the jobs live in this folder, so the fixture has to outlast the
    // runs.
    ScratchDir dir;
    std::vector<Job> jobs;
    SettledEveryWay() {
        for (const char* name : {"landed", "broken", "kept", "refused"}) {
            jobs.push_back(Job{dir.file(std::string(name) + ".mov"), dir / (std::string(name) + ".m4a"), "128k"});
        }
        // Describes a run that exits with 1, leaves no output and prints one error line; the first
        // test expects that line in the log of job 2.
        dir.file("broken.mov.fake",
                 "EXIT=1\nOUTPUT=none\nSTDERR=broken.mov: Invalid data found when processing input\\n\n");
        jobs[2].skip = true;
        jobs[3].refusal = emptyInputReason;
    }
    // The three entries expected before a job's result. k counts from 1, as the shown number does,
    // hence the k - 1 for the index.
    std::vector<std::string> header(int k) const {
        const Job& job = jobs[static_cast<std::size_t>(k - 1)];
        return {"plain: [" + std::to_string(k) + "/4] " + job.shownName(), "plain:       -> " + job.output,
                "job " + std::to_string(k)};
    }
};

TEST(RunJobs, EachJobsHeaderAndResultInJobOrder) {
    SettledEveryWay batch;
    std::vector<std::string> expected = {"batch 4"};
    auto add = [&expected](const std::vector<std::string>& entries) {
        expected.insert(expected.end(), entries.begin(), entries.end());
    };
    add(batch.header(1));
    add({"result landed", "success:       [OK] 4.0 KB，用时 T"});
    add(batch.header(2));
    add({"result failed", "error:       [失败] " + damagedInputReason,
         "plain:       命令: " + batch.jobs[1].shellCommand(),
         "plain:       | broken.mov: Invalid data found when processing input"});
    // Skipped and refused jobs still get their header, so the numbering runs through to 4 without
    // gaps.
    add(batch.header(3));
    add({"result skipped", "notice:       [跳过] 输出文件已存在"});
    add(batch.header(4));
    add({"result failed", "error:       [失败] " + emptyInputReason, "batch ended"});
    // The same expected log serves both passes: with three jobs at once, reports must still come
    // out in job order.
    for (const int atOnce : {1, 3}) {
        SCOPED_TRACE(atOnce);
        RecordingReporter reporter;
        // Made anew in each pass, or the second would add to the first one's counts.
        Tally counts;
        const BatchSettings settings{.ffmpeg = fakeFFmpeg, .atOnce = atOnce};
        EXPECT_EQ(runJobs(batch.jobs, settings, counts, reporter), BatchEnd::done);
        EXPECT_EQ(withoutTimes(reporter.take()), expected);
        EXPECT_EQ(counts.successes, 1);
        // The broken job and the one refused beforehand both count as failures.
        EXPECT_EQ(counts.failures, 2);
        EXPECT_EQ(counts.skipped, 1);
    }
}

TEST(RunJobs, AnFFmpegThatCannotStartEndsTheBatchOnItsFirstJob) {
    SettledEveryWay batch;
    // The file exists and is made executable below, but its content cannot be run, so it is the
    // start that fails.
    const std::string broken = batch.dir.file("ffmpeg", "not a program");
    ::chmod(broken.c_str(), 0755);
    for (const int atOnce : {1, 3}) {
        SCOPED_TRACE(atOnce);
        RecordingReporter reporter;
        Tally counts;
        const BatchSettings settings{.ffmpeg = broken, .atOnce = atOnce, .ffmpegNamed = true};
        EXPECT_EQ(runJobs(batch.jobs, settings, counts, reporter), BatchEnd::done);
        const std::vector<std::string> log = reporter.take();
        // Seven entries are "batch 4", the three header entries of job 1, its result, its error
        // and "batch ended"; jobs 2 to 4 report nothing.
        ASSERT_EQ(log.size(), 7u) << testing::PrintToString(log);
        EXPECT_EQ(log[4], "result not started");
        // The message must name the program that was tried and end with the advice for an FFmpeg
        // the user named, which ffmpegNamed selects.
        EXPECT_TRUE(log[5].starts_with("error:       [失败] 无法启动 " + broken)) << log[5];
        EXPECT_TRUE(log[5].ends_with(namedStartFailureAdvice)) << log[5];
        EXPECT_EQ(log[6], "batch ended");
        // Every job left fails with it, but the one whose output is kept.
        EXPECT_EQ(counts.failures, 3);
        EXPECT_EQ(counts.successes, 0);
    }
}

}  // namespace
