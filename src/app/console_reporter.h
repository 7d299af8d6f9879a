// The reporter of the console: messages in their colours, questions answered
// on standard input, the jobs' headers and results in the words of
// job_lines.h, the progress of a download or of the job on screen on the
// status line, and the batch's state in the window title, the taskbar button
// and the terminal's tab.
#pragma once

#include <optional>

#include "batch/batch_reporter.h"
#include "screen/progress_bar.h"
#include "screen/window_progress.h"
#include "supply/supply_reporter.h"

struct ConsoleReporter final : BatchReporter, SupplyReporter {
    // noPause: -no-pause, so the run never waits for Enter.
    explicit ConsoleReporter(bool withoutPause) : noPause(withoutPause) {}

    void line(Tone tone, std::string_view text) override;
    bool canAsk() const override;
    std::string ask(std::string_view prompt) override;
    void pauseBeforeExit() override;
    void showUsage() override;

    void downloadProgress(std::int64_t done, std::int64_t total) override;
    void downloadEnded() override;

    void batchStarted(int jobs) override;
    void jobHeader(const JobFacts& job) override;
    void jobShown(int k) override;
    void progress(const Progress& p) override;
    void ffmpegLines(std::string_view lines, long leftOut) override;
    void jobResult(const JobFacts& job, const JobOutcome& outcome) override;
    void batchEnded() override;

private:
    bool noPause = false;
    std::optional<WindowProgress> window;  // while a batch runs
    std::optional<ProgressBar> bar;        // while the job on screen runs
};
