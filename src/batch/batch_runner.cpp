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
#include "convert/convert.h"
#include "ffmpeg/diagnose.h"
#include "convert/split_convert.h"
#include "convert/track_choice.h"
#include "system/interruption.h"

namespace {

// Often enough for a progress line that redraws every 100 ms.
constexpr auto pollInterval = std::chrono::milliseconds(50);

const char* const droppedNote = "    （ffmpeg 在后台另有 %ld 行输出超出保留上限，未显示）\n";

void printFailure(const ConvertResult& result, bool filesLeft, bool ffmpegNamed, Reporter& reporter) {
    if (result.outcome == ConvertOutcome::notStarted) {
        // Nothing ran, so there is no command output to show.
        reporter.line(Tone::error, "      [失败] " + describeStartFailure(result.error, filesLeft, ffmpegNamed));
        return;
    }
    reporter.line(Tone::error, "      [失败] " + result.error);
    // The command that ran; none when a look alone decided.
    if (!result.command.empty()) reporter.line(Tone::plain, "      命令: " + result.command);
    for (const auto& line : result.tail) reporter.line(Tone::plain, "      | " + line);
}

std::string successRemarks(const Job& job, const ConvertResult& result);

// A split source's own lines: how many files it made, or that it had no
// chapters to split by. False when the job is not split.
bool printSplitSuccess(const Job& job, const ConvertResult& result, const std::string& size, const std::string& elapsed,
                       Reporter& reporter) {
    if (!job.split || !job.splitSource) return false;
    const std::size_t files = job.splitSource->files.size();
    if (files == 0) {
        reporter.line(Tone::success, formatText("      [OK] %s，用时 %s", size.c_str(), elapsed.c_str()) +
                                         successRemarks(job, result));
        reporter.line(Tone::notice, job.splitSource->chaptersListed == 0
                                        ? "      注意: 没有章节，整个文件转成了一个 .m4a"
                                        : "      注意: 只有一个章节，整个文件转成了一个 .m4a");
        return true;
    }
    reporter.line(Tone::success,
                  formatText(result.copied ? "      [OK] 分成 %d 个文件，共 %s，用时 %s（原音轨直接复制）"
                                           : "      [OK] 分成 %d 个文件，共 %s，用时 %s",
                             static_cast<int>(files), size.c_str(), elapsed.c_str()));
    return true;
}

// What the "[OK]" line adds in brackets: a copied track, the chapters -music
// carried along.
std::string successRemarks(const Job& job, const ConvertResult& result) {
    std::vector<std::string> remarks;
    if (result.copied) remarks.emplace_back("原音轨直接复制");
    if (job.music && result.chapters > 0) remarks.push_back("含 " + std::to_string(result.chapters) + " 个章节");
    if (remarks.empty()) return {};
    std::string text = "（" + remarks[0];
    for (std::size_t i = 1; i < remarks.size(); ++i) text += "，" + remarks[i];
    return text + "）";
}

// Where the cover of a -music output came from, or why it has none.
void printCover(const ConvertResult& result, Reporter& reporter) {
    if (result.cover) {
        const CoverArt& cover = *result.cover;
        switch (cover.kind) {
            case CoverKind::besideImage: reporter.line(Tone::plain, "      封面: " + baseName(cover.file)); break;
            case CoverKind::folderImage:
                reporter.line(Tone::plain, "      封面: 文件夹里的 " + baseName(cover.file));
                break;
            case CoverKind::ownPicture: reporter.line(Tone::plain, "      封面: 源文件自带的封面"); break;
            case CoverKind::frame: reporter.line(Tone::plain, "      封面: " + fmtDur(cover.at) + " 的画面"); break;
        }
    }
    if (!result.coverProblem.empty()) reporter.line(Tone::notice, "      注意: " + result.coverProblem);
}

void printSuccess(const Job& job, const ConvertResult& result, Reporter& reporter) {
    std::string size = humanSize(result.size);
    std::string elapsed = durationText(roundToMillisecond(result.elapsed));
    if (!printSplitSuccess(job, result, size, elapsed, reporter))
        reporter.line(Tone::success, formatText("      [OK] %s，用时 %s", size.c_str(), elapsed.c_str()) +
                                         successRemarks(job, result));
    if (job.music) printCover(result, reporter);
    if (result.track && takenWithoutLanguage(job.track, *result.track)) {
        reporter.line(Tone::notice, "      注意: 源文件只有一条音轨，没有标语言，已转换这条音轨");
    }
    if (job.copyAac && !result.copied && result.track) {
        reporter.line(Tone::notice, formatText("      注意: 音轨是 %s 格式，不能直接复制，已重新编码为 AAC（%s）",
                                               codecName(*result.track).c_str(), job.bitrate.c_str()));
    }
    // With -track the user asked for one track: the notice names it.
    std::string chosen =
        job.track && result.track && hasLanguage(*result.track) ? result.track->language : std::string();
    for (const std::string& notice : describeNotices(result.notes, chosen)) {
        reporter.line(Tone::notice, "      " + notice);
    }
}

void printHeader(const Job& job, int k, int n, Reporter& reporter) {
    reporter.line(Tone::plain, formatText("[%d/%d] %s", k, n, job.shownName().c_str()));
    reporter.line(Tone::plain, "      -> " + shownOutput(job));
}

bool isSettled(const Job& job) { return job.skip || job.refusal.has_value(); }

// A job that needs no FFmpeg: its outcome, under its header.
void reportSettled(const Job& job, Tally& counts, BatchReporter& reporter) {
    if (job.skip) {
        reporter.line(Tone::notice, "      [跳过] 输出文件已存在");
        ++counts.skipped;
        return;
    }
    reporter.jobEnded(true);
    reporter.line(Tone::error, "      [失败] " + *job.refusal);
    ++counts.failures;
}

// What is left after a job's result: keep going, or the batch is over.
enum class AfterJob { next, stop };

// Job k of the "[k/n]" headers, counted from 1.
const Job& numbered(const std::vector<Job>& jobs, int k) { return jobs[static_cast<std::size_t>(k - 1)]; }

// The result of job k as the user reads it, and the counts.
AfterJob report(const std::vector<Job>& jobs, int k, const ConvertResult& result, bool ffmpegNamed, Tally& counts,
                BatchReporter& reporter) {
    const int n = static_cast<int>(jobs.size());
    const bool landed = result.outcome == ConvertOutcome::landed;
    reporter.jobEnded(!landed);
    if (landed) {
        printSuccess(numbered(jobs, k), result, reporter);
        ++counts.successes;
        return AfterJob::next;
    }
    printFailure(result, k < n, ffmpegNamed, reporter);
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

BatchEnd runInTurn(const std::vector<Job>& jobs, const BatchSettings& settings, Tally& counts,
                   BatchReporter& reporter) {
    const int n = static_cast<int>(jobs.size());
    for (int k = 1; k <= n; ++k) {
        if (interrupted()) return BatchEnd::interrupted;
        const Job& job = numbered(jobs, k);
        printHeader(job, k, n, reporter);
        reporter.jobShown(k);
        if (isSettled(job)) {
            reportSettled(job, counts, reporter);
            continue;
        }
        ConvertResult result = runConvert(
            settings.ffmpeg, job, settings.verbose, [&reporter](const Progress& p) { reporter.progress(p); },
            [&reporter](std::string_view lines) { reporter.ffmpegLines(lines); });
        if (result.outcome == ConvertOutcome::interrupted) {
            reporter.jobEnded(false);
            return BatchEnd::interrupted;
        }
        if (report(jobs, k, result, settings.ffmpegNamed, counts, reporter) == AfterJob::stop) return BatchEnd::done;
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

void work(SharedBatch& b, const std::vector<Job>& jobs, const BatchSettings& settings) {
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
        ConvertResult result = runConvert(settings.ffmpeg, jobs[i], settings.verbose, onProgress, echo);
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
bool follow(SharedBatch& b, std::size_t i, BatchReporter& reporter) {
    JobSlot& slot = b.slots[i];
    std::unique_lock hold(b.lock);
    b.onScreen = i;
    b.drained.notify_all();
    for (;;) {
        Taken t = take(b, slot);
        hold.unlock();
        if (!t.lines.empty()) reporter.ffmpegLines(t.lines);
        if (t.latest) reporter.progress(*t.latest);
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
            Tally& counts, BatchReporter& reporter) {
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
        printHeader(jobs[i], k, n, reporter);
        if (outcome == ConvertOutcome::landed) {
            printSuccess(jobs[i], slot.result, reporter);
            ++counts.successes;
            // Counted among the files left when the batch stopped early.
            if (counts.failures > 0 && !interrupted()) --counts.failures;
        } else {
            reporter.jobEnded(true);
            printFailure(slot.result, false, false, reporter);
        }
    }
}

BatchEnd runSideBySide(const std::vector<Job>& jobs, const BatchSettings& settings, Tally& counts,
                       BatchReporter& reporter) {
    const int n = static_cast<int>(jobs.size());
    SharedBatch b;
    b.slots.resize(jobs.size());
    std::vector<std::thread> workers;
    for (int w = 0; w < settings.atOnce; ++w) {
        try {
            workers.emplace_back(work, std::ref(b), std::cref(jobs), std::cref(settings));
        } catch (const std::system_error&) {
            break;  // as many as the system gives
        }
    }
    if (workers.empty()) return runInTurn(jobs, settings, counts, reporter);

    for (int k = 1; k <= n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        if (interrupted()) {
            finish(b, workers, jobs, i, counts, reporter);
            return BatchEnd::interrupted;
        }
        printHeader(jobs[i], k, n, reporter);
        reporter.jobShown(k);
        if (isSettled(jobs[i])) {
            reportSettled(jobs[i], counts, reporter);
            continue;
        }
        if (!follow(b, i, reporter)) {
            reporter.jobEnded(false);
            finish(b, workers, jobs, i, counts, reporter);
            return BatchEnd::interrupted;
        }
        ConvertResult result;
        {
            std::lock_guard hold(b.lock);
            result = std::move(b.slots[i].result);
            b.slots[i].result = {};
        }
        if (result.outcome == ConvertOutcome::interrupted) {
            reporter.jobEnded(false);
            finish(b, workers, jobs, i + 1, counts, reporter);
            return BatchEnd::interrupted;
        }
        if (report(jobs, k, result, settings.ffmpegNamed, counts, reporter) == AfterJob::stop) {
            finish(b, workers, jobs, i + 1, counts, reporter);
            return BatchEnd::done;
        }
    }
    finish(b, workers, jobs, jobs.size(), counts, reporter);
    return interrupted() ? BatchEnd::interrupted : BatchEnd::done;
}

// The batch is on screen from its start to every way out.
struct ShownBatch {
    BatchReporter& reporter;
    ShownBatch(BatchReporter& r, int jobs) : reporter(r) { reporter.batchStarted(jobs); }
    ShownBatch(const ShownBatch&) = delete;
    ShownBatch& operator=(const ShownBatch&) = delete;
    ~ShownBatch() { reporter.batchEnded(); }
};

}  // namespace

BatchEnd runJobs(const std::vector<Job>& jobs, const BatchSettings& settings, Tally& counts, BatchReporter& reporter) {
    InterruptibleBatch recording;
    // Room for every FFmpeg that may run at once, before any starts.
    reserveRunningChildren(static_cast<std::size_t>(std::max(settings.atOnce, 1)));
    ShownBatch shown(reporter, static_cast<int>(jobs.size()));
    if (settings.atOnce <= 1 || jobs.size() <= 1) return runInTurn(jobs, settings, counts, reporter);
    return runSideBySide(jobs, settings, counts, reporter);
}
