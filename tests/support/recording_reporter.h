// A reporter that keeps what a stage said and asked, in order, as short
// texts a test compares, and answers questions from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "batch/batch_reporter.h"
#include "supply/supply_reporter.h"

struct RecordingReporter final : BatchReporter, SupplyReporter {
    // Every call in order: a message as "error: <text>" (plain, success,
    // notice, error), a question as "ask: <prompt>", a job's header and
    // result as the console words them, each line as a message, after
    // "result <end>" ("result landed", "result skipped", "result failed",
    // "result not started", "result interrupted"), and the other calls as
    // words ("pause", "usage", "download 5/100", "download ended", "batch 3",
    // "job 1", "progress", "ffmpeg: <lines>", "ffmpeg left out 7",
    // "batch ended").
    std::vector<std::string> log;
    std::deque<std::string> answers;  // what ask gives, in turn; then ""
    bool someoneThere = true;         // what canAsk says

    // The log so far, which starts again empty.
    std::vector<std::string> take();

    void line(Tone tone, std::string_view text) override;
    bool canAsk() const override { return someoneThere; }
    std::string ask(std::string_view prompt) override;
    void pauseBeforeExit() override { log.push_back("pause"); }
    void showUsage() override { log.push_back("usage"); }
    void downloadProgress(std::int64_t done, std::int64_t total) override;
    void downloadEnded() override { log.push_back("download ended"); }
    void batchStarted(int jobs) override { log.push_back("batch " + std::to_string(jobs)); }
    void jobHeader(const JobFacts& job) override;
    void jobShown(int k) override { log.push_back("job " + std::to_string(k)); }
    void progress(const Progress&) override { log.push_back("progress"); }
    void ffmpegLines(std::string_view lines, long leftOut) override;
    void jobResult(const JobFacts& job, const JobOutcome& outcome) override;
    void batchEnded() override { log.push_back("batch ended"); }
};

// A message as the log writes it.
std::string said(Tone tone, std::string_view text);
