#include "batch/batch_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/formatting.h"
#include "base/paths.h"
#include "base/text.h"
#include "batch/convert.h"
#include "batch/diagnose.h"
#include "batch/track_choice.h"
#include "screen/console.h"
#include "screen/progress_bar.h"
#include "screen/status_line.h"
#include "screen/window_progress.h"
#include "system/interruption.h"

namespace {

// Often enough for a progress line that redraws every 100 ms.
constexpr auto pollInterval = std::chrono::milliseconds(50);

const char* const droppedNote = "    （ffmpeg 在后台另有 %ld 行输出超出保留上限，未显示）\n";

void printFailure(const ConvertResult& result, bool filesLeft, bool ffmpegNamed) {
    if (result.outcome == ConvertOutcome::notStarted) {
        // Nothing ran, so there is no command output to show.
        sayColor(colorRed, "      [失败] %s", describeStartFailure(result.error, filesLeft, ffmpegNamed).c_str());
        return;
    }
    sayColor(colorRed, "      [失败] %s", result.error.c_str());
    // The command that ran; none when a look alone decided.
    if (!result.command.empty()) sayLine("      命令: " + result.command);
    for (const auto& line : result.tail) sayLine("      | " + line);
}

void printSuccess(const Job& job, const ConvertResult& result) {
    std::string size = humanSize(result.size);
    std::string elapsed = durationText(roundToMillisecond(result.elapsed));
    sayColor(colorGreen, result.copied ? "      [OK] %s，用时 %s（原音轨直接复制）" : "      [OK] %s，用时 %s",
             size.c_str(), elapsed.c_str());
    if (result.track && takenWithoutLanguage(job.track, *result.track)) {
        sayColor(colorYellow, "      注意: 源文件只有一条音轨，没有标语言，已转换这条音轨");
    }
    if (job.copyAac && !result.copied && result.track) {
        sayColor(colorYellow, "      注意: 音轨是 %s 格式，不能直接复制，已重新编码为 AAC（%s）",
                 codecName(*result.track).c_str(), job.bitrate.c_str());
    }
    // With -track the user asked for one track: the notice names it.
    std::string chosen =
        job.track && result.track && hasLanguage(*result.track) ? result.track->language : std::string();
    for (const std::string& notice : describeNotices(result.notes, chosen)) {
        sayColor(colorYellow, "      %s", notice.c_str());
    }
}

void printHeader(const Job& job, int k, int n) {
    sayLine(formatText("[%d/%d] %s", k, n, job.shownName().c_str()));
    sayLine("      -> " + job.output);
}

bool isSettled(const Job& job) { return job.skip || job.refusal.has_value(); }

// A job that needs no FFmpeg: its outcome, under its header.
void reportSettled(const Job& job, WindowProgress& window, Tally& counts) {
    if (job.skip) {
        sayColor(colorYellow, "      [跳过] 输出文件已存在");
        ++counts.skipped;
        return;
    }
    window.failed();
    sayColor(colorRed, "      [失败] %s", job.refusal->c_str());
    ++counts.failures;
}

// What is left after a job's result: keep going, or the batch is over.
enum class AfterJob { next, stop };

// FFmpeg's lines of the job on screen go above its progress line, never glued onto it.
const EchoSink aboveStatusLine = [](std::string_view line) { screenStatus().printAbove(line); };

// Job k of the "[k/n]" headers, counted from 1.
const Job& numbered(const std::vector<Job>& jobs, int k) { return jobs[static_cast<std::size_t>(k - 1)]; }

// The result of job k as the user reads it, and the counts.
AfterJob report(const std::vector<Job>& jobs, int k, const ConvertResult& result, WindowProgress& window, Tally& counts,
                bool ffmpegNamed) {
    const int n = static_cast<int>(jobs.size());
    if (result.outcome == ConvertOutcome::landed) {
        printSuccess(numbered(jobs, k), result);
        ++counts.successes;
        return AfterJob::next;
    }
    window.failed();
    printFailure(result, k < n, ffmpegNamed);
    ++counts.failures;
    // The same FFmpeg would fail the same way for every file left.
    if (result.outcome == ConvertOutcome::notStarted) {
        for (int left = k; left < n; ++left) {
            if (!jobs[static_cast<std::size_t>(left)].skip) ++counts.failures;
        }
        return AfterJob::stop;
    }
    return AfterJob::next;
}

BatchEnd runInTurn(const std::vector<Job>& jobs, const std::string& ffmpeg, bool verbose, Tally& counts,
                   bool ffmpegNamed) {
    const int n = static_cast<int>(jobs.size());
    WindowProgress window(n);
    for (int k = 1; k <= n; ++k) {
        if (interrupted()) return BatchEnd::interrupted;
        const Job& job = numbered(jobs, k);
        printHeader(job, k, n);
        window.startJob(k);
        if (isSettled(job)) {
            reportSettled(job, window, counts);
            continue;
        }
        ProgressBar bar(screenStatus());
        ConvertResult result = runConvert(
            ffmpeg, job, verbose,
            [&bar, &window](const Progress& p) {
                bar.update(p);
                window.update(p.ratio());
            },
            aboveStatusLine);
        bar.finish();
        if (result.outcome == ConvertOutcome::interrupted) return BatchEnd::interrupted;
        if (report(jobs, k, result, window, counts, ffmpegNamed) == AfterJob::stop) return BatchEnd::done;
    }
    return interrupted() ? BatchEnd::interrupted : BatchEnd::done;
}

// One job as the workers and the screen share it.
struct JobSlot {
    bool done = false;
    std::optional<Progress> latest;  // the newest report, until the screen takes it
    std::string held;                // -v lines not shown yet
    long droppedLines = 0;           // -v lines left out since the last shown
    ConvertResult result;
};

// Everything the workers and the screen share, under one lock.
struct SharedBatch {
    std::mutex lock;
    std::condition_variable changed;  // the screen's job is done or has lines
    std::condition_variable drained;  // the screen took the lines of its job
    std::vector<JobSlot> slots;
    std::size_t next = 0;       // the next job to start
    std::size_t onScreen = 0;   // the job whose turn it is
    std::size_t heldTotal = 0;  // bytes held over all jobs
    bool stopStarting = false;  // FFmpeg could not be started
    bool ending = false;        // the screen no longer takes lines
};

// A -v line of job i: the job on screen waits for room rather than lose a
// line; a job in the background holds what fits and counts the rest.
void holdLine(SharedBatch& b, std::size_t i, std::string_view line) {
    std::unique_lock hold(b.lock);
    JobSlot& slot = b.slots[i];
    b.drained.wait(hold, [&] {
        return i != b.onScreen || b.ending ||
               (slot.droppedLines == 0 && (slot.held.empty() || slot.held.size() + line.size() <= heldPerJob));
    });
    if (b.ending) return;
    const bool fits = slot.droppedLines == 0 && slot.held.size() + line.size() <= heldPerJob &&
                      (i == b.onScreen || b.heldTotal + line.size() <= heldInAll);
    if (!fits && i != b.onScreen) {
        ++slot.droppedLines;
        return;
    }
    slot.held.append(line);
    b.heldTotal += line.size();
    if (i == b.onScreen) b.changed.notify_all();
}

void work(SharedBatch& b, const std::vector<Job>& jobs, const std::string& ffmpeg, bool verbose) {
    for (;;) {
        std::size_t i;
        {
            std::lock_guard hold(b.lock);
            while (b.next < jobs.size() && isSettled(jobs[b.next])) ++b.next;
            if (b.stopStarting || b.ending || b.next >= jobs.size() || interrupted()) return;
            i = b.next++;
        }
        JobSlot& slot = b.slots[i];
        const ProgressReceiver onProgress = [&b, &slot](const Progress& p) {
            std::lock_guard hold(b.lock);
            slot.latest = p;
        };
        const EchoSink echo = [&b, i](std::string_view line) { holdLine(b, i, line); };
        ConvertResult result = runConvert(ffmpeg, jobs[i], verbose, onProgress, echo);
        std::lock_guard hold(b.lock);
        if (result.outcome == ConvertOutcome::notStarted) b.stopStarting = true;
        slot.result = std::move(result);
        slot.done = true;
        b.changed.notify_all();
    }
}

// What the screen takes from a slot at one look.
struct Taken {
    std::string lines;
    std::optional<Progress> latest;
    bool done = false;
};

Taken take(SharedBatch& b, JobSlot& slot) {
    Taken t;
    t.lines = std::exchange(slot.held, {});
    b.heldTotal -= t.lines.size();
    if (slot.droppedLines > 0) {
        t.lines += formatText(droppedNote, slot.droppedLines);
        slot.droppedLines = 0;
    }
    if (!t.lines.empty()) b.drained.notify_all();
    t.latest = std::exchange(slot.latest, std::nullopt);
    t.done = slot.done;
    return t;
}

// Shows job i while it runs, until it is done (true) or the batch is
// interrupted (false).
bool follow(SharedBatch& b, std::size_t i, ProgressBar& bar, WindowProgress& window) {
    JobSlot& slot = b.slots[i];
    std::unique_lock hold(b.lock);
    b.onScreen = i;
    b.drained.notify_all();
    for (;;) {
        Taken t = take(b, slot);
        hold.unlock();
        if (!t.lines.empty()) screenStatus().printAbove(t.lines);
        if (t.latest) {
            bar.update(*t.latest);
            window.update(t.latest->ratio());
        }
        if (t.done) return true;
        if (interrupted()) return false;
        hold.lock();
        b.changed.wait_for(hold, pollInterval, [&] { return slot.done || !slot.held.empty(); });
    }
}

// Lets every worker end, then shows, in their order, the jobs from `from` on
// that finished in the background, so that the user knows which files are
// done; the rest were stopped or never started. After an interruption only
// the landed ones are shown: an FFmpeg that the same Ctrl+C ended may have
// been reaped before this process saw the signal, and its "failure" is the
// user's stop.
void finish(SharedBatch& b, std::vector<std::thread>& workers, const std::vector<Job>& jobs, std::size_t from,
            WindowProgress& window, Tally& counts) {
    {
        std::lock_guard hold(b.lock);
        b.ending = true;
        b.stopStarting = true;
        b.drained.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    const int n = static_cast<int>(jobs.size());
    for (std::size_t i = from; i < b.slots.size(); ++i) {
        const JobSlot& slot = b.slots[i];
        const ConvertOutcome outcome = slot.result.outcome;
        if (!slot.done || outcome == ConvertOutcome::interrupted || outcome == ConvertOutcome::notStarted) continue;
        if (interrupted() && outcome != ConvertOutcome::landed) continue;
        const int k = static_cast<int>(i) + 1;
        printHeader(jobs[i], k, n);
        if (outcome == ConvertOutcome::landed) {
            printSuccess(jobs[i], slot.result);
            ++counts.successes;
            // Counted among the files left when the batch stopped early.
            if (counts.failures > 0 && !interrupted()) --counts.failures;
        } else {
            window.failed();
            printFailure(slot.result, false, false);
        }
    }
}

BatchEnd runSideBySide(const std::vector<Job>& jobs, const std::string& ffmpeg, bool verbose, int atOnce, Tally& counts,
                       bool ffmpegNamed) {
    const int n = static_cast<int>(jobs.size());
    SharedBatch b;
    b.slots.resize(jobs.size());
    std::vector<std::thread> workers;
    for (int w = 0; w < atOnce; ++w) {
        try {
            workers.emplace_back(work, std::ref(b), std::cref(jobs), std::cref(ffmpeg), verbose);
        } catch (const std::system_error&) {
            break;  // as many as the system gives
        }
    }
    if (workers.empty()) return runInTurn(jobs, ffmpeg, verbose, counts, ffmpegNamed);

    WindowProgress window(n);
    for (int k = 1; k <= n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        if (interrupted()) {
            finish(b, workers, jobs, i, window, counts);
            return BatchEnd::interrupted;
        }
        printHeader(jobs[i], k, n);
        window.startJob(k);
        if (isSettled(jobs[i])) {
            reportSettled(jobs[i], window, counts);
            continue;
        }
        ProgressBar bar(screenStatus());
        const bool done = follow(b, i, bar, window);
        bar.finish();
        if (!done) {
            finish(b, workers, jobs, i, window, counts);
            return BatchEnd::interrupted;
        }
        ConvertResult result;
        {
            std::lock_guard hold(b.lock);
            result = std::move(b.slots[i].result);
            b.slots[i].result = {};
        }
        if (result.outcome == ConvertOutcome::interrupted) {
            finish(b, workers, jobs, i + 1, window, counts);
            return BatchEnd::interrupted;
        }
        if (report(jobs, k, result, window, counts, ffmpegNamed) == AfterJob::stop) {
            finish(b, workers, jobs, i + 1, window, counts);
            return BatchEnd::done;
        }
    }
    finish(b, workers, jobs, jobs.size(), window, counts);
    return interrupted() ? BatchEnd::interrupted : BatchEnd::done;
}

}  // namespace

BatchEnd runJobs(const std::vector<Job>& jobs, const std::string& ffmpeg, bool verbose, int atOnce, Tally& counts,
                 bool ffmpegNamed) {
    InterruptibleBatch recording;
    // Room for every FFmpeg that may run at once, before any starts.
    reserveRunningChildren(static_cast<std::size_t>(std::max(atOnce, 1)));
    if (atOnce <= 1 || jobs.size() <= 1) return runInTurn(jobs, ffmpeg, verbose, counts, ffmpegNamed);
    return runSideBySide(jobs, ffmpeg, verbose, atOnce, counts, ffmpegNamed);
}
