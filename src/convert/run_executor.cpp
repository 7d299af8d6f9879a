/*
 * Runs FFmpeg as a child process and turns its standard error into a RunResult. Each raw line goes
 * first to the listing reader, then to the judge's logic, which may end the child, and last to the
 * follower that feeds the sinks. Until a judged run is let on, its lines wait in a buffer. Several
 * requests can start together on threads, each filling its own slot of the outcomes.
 */
#include "convert/run_executor.h"

#include <system_error>
#include <thread>

#include "base/text.h"
#include "convert/frame_grab.h"
#include "ffmpeg/ffmpeg_run.h"
#include "ffmpeg/ffmpeg_stderr.h"
#include "system/fs.h"
#include "system/process.h"

namespace {

// A shown run's sinks, closed while its judge has not let it go on.
struct HeldSinks {
    StderrFollower& follower;
    const RunSinks& sinks;
    std::vector<std::string> held;
    // Captures this, and the follower keeps a pointer to it: a copied object would still fill the
    // original's buffer, hence the deleted copies.
    EchoSink holding = [this](std::string_view line) { held.emplace_back(line); };

    HeldSinks(StderrFollower& f, const RunSinks& s, bool shown, bool judged) : follower(f), sinks(s) {
        follower.verbose = shown && sinks.verbose;
        if (!shown) return;
        // Only echoed lines are kept for later. The progress receiver is not connected until
        // open(), so progress before the verdict is not replayed.
        if (judged) {
            follower.echo = &holding;
        } else {
            open();
        }
    }
    HeldSinks(const HeldSinks&) = delete;
    HeldSinks& operator=(const HeldSinks&) = delete;

    void open() {
        follower.onProgress = sinks.onProgress;
        follower.echo = sinks.echo;
        if (sinks.echo && *sinks.echo) {
            for (const std::string& line : held) (*sinks.echo)(line);
        }
        // A run judged twice opens twice; the emptied buffer keeps its lines from being shown
        // again.
        held.clear();
    }
};

enum class Judged { notYet, yes, no };

// When a judged run's judge is asked, and what it said.
struct Judging {
    const RunRequest& request;
    const ListingReader& listing;
    HeldSinks& shown;
    // Without a judge the answer is yes from the start, which also makes atEnd() do nothing.
    Judged said = request.judge ? Judged::notYet : Judged::yes;
    bool mappingSeen = false;

    Reading ask() {
        said = request.judge(listing.facts()) ? Judged::yes : Judged::no;
        if (said == Judged::yes && request.shown) shown.open();
        return said == Judged::no ? Reading::stopChild : Reading::more;
    }
    Reading afterLine(std::string_view raw) {
        if (said == Judged::notYet && listing.complete()) return ask();
        // FFmpeg reports progress only after all it lists: a listing still
        // open then is as complete as it will be.
        if (said == Judged::notYet && matchTime(trimSpace(raw))) return judgeNow();
        if (said == Judged::yes && request.rejudgedOnMapping && !mappingSeen && listing.mapped()) {
            mappingSeen = true;
            return ask();
        }
        return Reading::more;
    }
    // A listing the run ended before judging is judged now; a run that never
    // listed its input shows what it said.
    void atEnd() {
        // The child has already ended, so the returned Reading is of no use; what counts is the
        // verdict left in said.
        if (said == Judged::notYet) (void)judgeNow();
    }
    Reading judgeNow() {
        if (listing.facts().listed) return ask();
        said = Judged::yes;
        if (request.shown) shown.open();
        return Reading::more;
    }
};

std::vector<std::int64_t> sizesOf(const std::vector<std::string>& files) {
    std::vector<std::int64_t> sizes;
    for (const std::string& file : files) {
        auto info = fileStat(file);
        // -1 marks a file that could not be looked at, apart from an empty one with 0, and keeps
        // the sizes in step with the requested files.
        sizes.push_back(info ? info->size : -1);
    }
    return sizes;
}

}  // namespace

RunResult executeRun(const std::string& ffmpegPath, const RunRequest& request, const RunSinks& sinks) {
    RunResult outcome;
    outcome.started = std::chrono::steady_clock::now();
    if (!request.writes.empty()) outcome.file = request.writes.front();
    auto child = startChild(ffmpegPath, request.args);
    if (!child) {
        outcome.notRun = child.error();
        outcome.ended = std::chrono::steady_clock::now();
        return outcome;
    }
    StderrFollower follower;
    HeldSinks shown(follower, sinks, request.shown, bool(request.judge));
    ListingReader listing;
    Judging judging{request, listing, shown};
    FollowedChild followed = followChild(*child, [&](std::string_view raw) {
        // The listing must take the line before the judge reads it. The follower comes after the
        // judge, so the line that brings a yes is echoed behind the held ones, and one that brings
        // a no stays in the buffer.
        listing.line(raw);
        const Reading next = judging.afterLine(raw);
        follower.line(raw);
        if (!outcome.frameAt) outcome.frameAt = reportedFrameTime(trimSpace(raw));
        return next;
    });
    // Has to precede the reading of said, since a short run may end unjudged.
    judging.atEnd();
    outcome.stopped = judging.said == Judged::no;
    outcome.exit = followed.exit;
    outcome.facts = listing.facts();
    outcome.tail = std::move(follower.tail);
    outcome.notes = std::move(follower.notes);
    outcome.sizes = sizesOf(request.writes);
    outcome.ended = std::chrono::steady_clock::now();
    return outcome;
}

std::vector<RunResult> executeRuns(const std::string& ffmpegPath, const std::vector<RunRequest>& requests,
                                   const RunSinks& sinks) {
    // Full size from the start: the threads write to their elements while others are still being
    // started, so the vector must not grow.
    std::vector<RunResult> outcomes(requests.size());
    std::vector<std::thread> beside;
    std::vector<std::size_t> here;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].shown || requests.size() == 1) {
            here.push_back(i);
            continue;
        }
        try {
            beside.emplace_back([&, i] { outcomes[i] = executeRun(ffmpegPath, requests[i], sinks); });
        } catch (const std::system_error&) {
            // A request that got no thread runs on this one, ahead of the shown run already
            // waiting here.
            here.insert(here.begin(), i);
        }
    }
    for (std::size_t i : here) outcomes[i] = executeRun(ffmpegPath, requests[i], sinks);
    for (std::thread& thread : beside) thread.join();
    return outcomes;
}
