#include "batch/batch_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "convert/convert.h"
#include "convert/split_convert.h"
#include "convert/track_choice.h"
#include "ffmpeg/diagnose.h"
#include "system/interruption.h"

namespace {

// Often enough for a progress line that redraws every 100 ms.
constexpr auto pollInterval = std::chrono::milliseconds(50);

// The notices under a landed job, in the order the user reads them.
std::vector<JobNotice> noticesOf(const Job& job, const ConvertResult& result) {
    std::vector<JobNotice> notices;
    if (job.music && result.coverProblem) notices.emplace_back(*result.coverProblem);
    if (result.track && takenWithoutLanguage(job.track, *result.track)) {
        notices.emplace_back(TrackNotice{TrackNotice::Kind::unlabelledTaken});
    }
    if (job.copyAac && !result.copied && result.track) {
        notices.emplace_back(TrackNotice{TrackNotice::Kind::reencoded, codecName(*result.track), job.bitrate});
    }
    // With -track the user asked for one track: the notice names it.
    std::string chosen =
        job.track && result.track && hasLanguage(*result.track) ? result.track->language : std::string();
    for (InputNotice& notice : describeNotices(result.notes, chosen)) notices.emplace_back(std::move(notice));
    return notices;
}

JobOutcome landedOutcome(const Job& job, const ConvertResult& result) {
    JobOutcome outcome;
    outcome.size = result.size;
    outcome.elapsed = result.elapsed;
    outcome.copied = result.copied;
    outcome.track = result.track;
    if (job.music) {
        outcome.cover = result.cover;
        outcome.chapters = result.chapters;
    }
    if (job.split && job.splitSource) {
        const std::vector<int>& afterSound = result.chaptersAfterSound;
        outcome.split =
            SplitMade{job.splitSource->files.size() - afterSound.size(), job.splitSource->chaptersListed, afterSound};
    }
    outcome.notices = noticesOf(job, result);
    return outcome;
}

JobOutcome endedWith(JobOutcome::End end, std::string reason) {
    JobOutcome outcome;
    outcome.end = end;
    outcome.reason = std::move(reason);
    return outcome;
}

// A job's outcome from its conversion. filesLeft: jobs were to follow, which
// an FFmpeg that cannot start will not convert either.
JobOutcome outcomeOf(const Job& job, const ConvertResult& result, bool filesLeft, bool ffmpegNamed) {
    switch (result.outcome) {
        case ConvertOutcome::landed: return landedOutcome(job, result);
        case ConvertOutcome::interrupted: return endedWith(JobOutcome::End::interrupted, {});
        case ConvertOutcome::notStarted:
            // Nothing ran, so there is no command output to show.
            return endedWith(JobOutcome::End::notStarted, describeStartFailure(result.error, filesLeft, ffmpegNamed));
        case ConvertOutcome::failed: break;
    }
    JobOutcome outcome = endedWith(JobOutcome::End::failed, result.error);
    outcome.command = result.command;
    outcome.tail = result.tail;
    return outcome;
}

// Job k of the "[k/n]" headers, counted from 1.
const Job& numbered(const std::vector<Job>& jobs, int k) { return jobs[static_cast<std::size_t>(k - 1)]; }

JobFacts factsOf(const std::vector<Job>& jobs, int k) {
    const Job& job = numbered(jobs, k);
    return JobFacts{k, static_cast<int>(jobs.size()), job.shownName(), shownOutput(job)};
}

bool isSettled(const Job& job) { return job.skip || job.refusal.has_value(); }

// A job that needs no FFmpeg: its outcome, under its header.
void reportSettled(const JobFacts& facts, const Job& job, Tally& counts, BatchReporter& reporter) {
    if (job.skip) {
        reporter.jobResult(facts, JobOutcome{.end = JobOutcome::End::skipped});
        ++counts.skipped;
        return;
    }
    reporter.jobResult(facts, endedWith(JobOutcome::End::failed, *job.refusal));
    ++counts.failures;
}

// What is left after a job's result: keep going, or the batch is over.
enum class AfterJob { next, stop, interrupted };

// The result of job k as the user reads it, and the counts.
AfterJob report(const std::vector<Job>& jobs, int k, const ConvertResult& result, bool ffmpegNamed, Tally& counts,
                BatchReporter& reporter) {
    const int n = static_cast<int>(jobs.size());
    reporter.jobResult(factsOf(jobs, k), outcomeOf(numbered(jobs, k), result, k < n, ffmpegNamed));
    switch (result.outcome) {
        case ConvertOutcome::landed: ++counts.successes; return AfterJob::next;
        case ConvertOutcome::interrupted: return AfterJob::interrupted;
        case ConvertOutcome::failed: ++counts.failures; return AfterJob::next;
        case ConvertOutcome::notStarted: break;
    }
    // The same FFmpeg would fail the same way for every file left.
    ++counts.failures;
    for (int left = k; left < n; ++left) {
        if (!jobs[static_cast<std::size_t>(left)].skip) ++counts.failures;
    }
    return AfterJob::stop;
}

BatchEnd runInTurn(const std::vector<Job>& jobs, const BatchSettings& settings, Tally& counts,
                   BatchReporter& reporter) {
    const int n = static_cast<int>(jobs.size());
    for (int k = 1; k <= n; ++k) {
        if (interrupted()) return BatchEnd::interrupted;
        const Job& job = numbered(jobs, k);
        const JobFacts facts = factsOf(jobs, k);
        reporter.jobHeader(facts);
        reporter.jobShown(k);
        if (isSettled(job)) {
            reportSettled(facts, job, counts, reporter);
            continue;
        }
        ConvertResult result = runConvert(
            settings.ffmpeg, job, settings.verbose, [&reporter](const Progress& p) { reporter.progress(p); },
            [&reporter](std::string_view lines) { reporter.ffmpegLines(lines, 0); });
        switch (report(jobs, k, result, settings.ffmpegNamed, counts, reporter)) {
            case AfterJob::next: break;
            case AfterJob::stop: return BatchEnd::done;
            case AfterJob::interrupted: return BatchEnd::interrupted;
        }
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
    long leftOut = 0;  // lines past what was held
    std::optional<Progress> latest;
    bool done = false;
};

Taken take(SharedBatch& b, JobSlot& slot) {
    Taken t;
    t.lines = std::exchange(slot.held, {});
    b.heldTotal -= t.lines.size();
    t.leftOut = std::exchange(slot.droppedLines, 0);
    if (!t.lines.empty() || t.leftOut > 0) b.drained.notify_all();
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
        if (!t.lines.empty() || t.leftOut > 0) reporter.ffmpegLines(t.lines, t.leftOut);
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
    for (std::size_t i = from; i < b.slots.size(); ++i) {
        const JobSlot& slot = b.slots[i];
        const ConvertOutcome outcome = slot.result.outcome;
        if (!slot.done || outcome == ConvertOutcome::interrupted || outcome == ConvertOutcome::notStarted) continue;
        if (interrupted() && outcome != ConvertOutcome::landed) continue;
        const JobFacts facts = factsOf(jobs, static_cast<int>(i) + 1);
        reporter.jobHeader(facts);
        reporter.jobResult(facts, outcomeOf(jobs[i], slot.result, false, false));
        if (outcome == ConvertOutcome::landed) {
            ++counts.successes;
            // Counted among the files left when the batch stopped early.
            if (counts.failures > 0 && !interrupted()) --counts.failures;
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
        const JobFacts facts = factsOf(jobs, k);
        reporter.jobHeader(facts);
        reporter.jobShown(k);
        if (isSettled(jobs[i])) {
            reportSettled(facts, jobs[i], counts, reporter);
            continue;
        }
        if (!follow(b, i, reporter)) {
            reporter.jobResult(facts, JobOutcome{.end = JobOutcome::End::interrupted});
            finish(b, workers, jobs, i, counts, reporter);
            return BatchEnd::interrupted;
        }
        ConvertResult result;
        {
            std::lock_guard hold(b.lock);
            result = std::move(b.slots[i].result);
            b.slots[i].result = {};
        }
        const AfterJob after = report(jobs, k, result, settings.ffmpegNamed, counts, reporter);
        if (after != AfterJob::next) {
            finish(b, workers, jobs, i + 1, counts, reporter);
            return after == AfterJob::stop ? BatchEnd::done : BatchEnd::interrupted;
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
