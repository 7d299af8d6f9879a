#include "convert/convert.h"

#include <expected>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/formatting.h"
#include "base/paths.h"
#include "base/text.h"
#include "convert/convert_endings.h"
#include "ffmpeg/diagnose.h"
#include "convert/frame_grab.h"
#include "convert/input_look.h"
#include "convert/music_tags.h"
#include "convert/split_convert.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/part_file.h"
#include "system/process.h"
#include "system/temporary_name.h"

namespace {

const char* const partIsInput = "输出文件的临时名 %s 就是输入文件，请换一个输出文件名";

// Deletes the .part on every way out that did not land it.
struct PartGuard {
    std::string path;
    bool landed = false;
    ~PartGuard() {
        if (!landed && !path.empty()) removeFile(path);
    }
};

// What a run writes must never pass for a later run's: the .part goes, and a
// short name made here is kept, empty, so that nobody else takes it.
void discardTemporary(const std::string& path, bool created) {
    if (created) {
        (void)createTruncate(path, 0644);
    } else {
        removeFile(path);
    }
}

// How a run's progress and -v lines reach the caller.
struct RunSinks {
    bool verbose = false;
    const ProgressReceiver* onProgress = nullptr;
    const EchoSink* echo = nullptr;
};

// What a run is started on: the sound track, and for -music the cover and tags.
struct RunPlan {
    std::optional<StreamPick> pick;
    std::optional<MusicExtras> music;

    bool operator==(const RunPlan&) const = default;
};

// One start of FFmpeg and what its standard error said.
struct Attempt {
    FollowedChild followed;
    StderrFollower follower;
    std::optional<LookResult> look;  // set when the run's listing of input 0 was judged
    std::optional<RunPlan> settled;  // the plan that listing asks for, when it holds a track
    std::size_t chapters = 0;        // the chapters listed for input 0
    ChapterListing details;          // input 0's own tags and chapters, as listed
};

bool copies(const RunPlan& plan) { return plan.pick && plan.pick->copy; }

// What of -music the converting run itself carries: all of it, unless its
// cover is a picture file that coverInRun leaves for later; then the cover
// and the tags join the finished output together (addCover).
std::optional<MusicExtras> musicInRun(const RunPlan& plan) {
    if (plan.music && plan.music->cover && !coverInRun(*plan.music->cover, copies(plan))) return std::nullopt;
    return plan.music;
}

bool musicLater(const RunPlan& plan) { return plan.music && !musicInRun(plan); }

// Whether two plans start the same run.
bool sameRun(const RunPlan& a, const RunPlan& b) { return a.pick == b.pick && musicInRun(a) == musicInRun(b); }

// A finished output with its picture file added as the cover, written beside
// it under a new temporary name. The error is what the user is told: the
// place's trouble (a full disk, say) in describeFailure's words, else that the
// picture could not be read.
std::expected<std::string, std::string> addCover(const std::string& ffmpegPath, const std::string& finished,
                                                 const CoverArt* cover, const MusicTags& tags,
                                                 const std::string& output) {
    auto target = createUnique(dirName(output), shortTemporaryPattern, 0644);
    if (!target) return std::unexpected(coverLeftOutBy(target.error()));
    const std::string path = target->path;
    target->file = {};
    auto child = startChild(
        ffmpegPath, coverRemuxArgs(ffmpegSafePath(finished), cover, cover ? ffmpegSafePath(cover->file) : std::string(),
                                   tags, ffmpegSafePath(path)));
    if (!child) {
        removeFile(path);
        return std::unexpected(coverLeftOutBy(child.error()));
    }
    StderrFollower follower;
    FollowedChild followed = followChild(*child, [&follower](std::string_view line) {
        follower.line(line);
        return Reading::more;
    });
    auto info = fileStat(path);
    if (!interrupted() && followed.exit.success() && !follower.notes.outputUnfinished && info && info->size > 0) {
        return path;
    }
    removeFile(path);
    const auto place = describePlaceFailure(follower.tail);
    if (!cover) return std::unexpected(place.value_or(""));
    return std::unexpected(coverLeftOut(*cover, place));
}

// The plan the listing asks for, keeping the cover already chosen.
RunPlan settledPlan(const Job& job, const RunPlan& started, const LookResult& look, const ChapterListing& details) {
    RunPlan settled{look.pick, std::nullopt};
    if (started.music) settled.music = MusicExtras{started.music->cover, musicTags(job, details)};
    return settled;
}

// Starts FFmpeg on plan and follows it to its end. With watch, the listing
// of input 0 is judged as soon as it is complete (or when the run ends), and
// the run is ended at once unless the plan holds; until then its progress is
// not reported and its -v lines are held, so that an ended run shows nothing.
std::expected<Attempt, std::string> runOnce(const std::string& ffmpegPath, const Job& job, const std::string& temporary,
                                            const RunPlan& plan, bool watch, const RunSinks& sinks) {
    const std::optional<MusicExtras> music = musicInRun(plan);
    auto child = startChild(ffmpegPath, job.ffmpegArgsWritingTo(temporary, plan.pick, music ? &*music : nullptr));
    if (!child) return std::unexpected(child.error());

    Attempt attempt;
    StderrFollower& follower = attempt.follower;
    follower.verbose = sinks.verbose;
    std::vector<std::string> held;
    const EchoSink holding = [&held](std::string_view line) { held.emplace_back(line); };
    auto openUp = [&] {
        follower.onProgress = sinks.onProgress;
        follower.echo = sinks.echo;
        if (sinks.echo && *sinks.echo) {
            for (const std::string& line : held) (*sinks.echo)(line);
        }
    };
    if (watch) {
        follower.onProgress = nullptr;
        follower.echo = &holding;
    } else {
        openUp();
    }

    ListingWatch listing;
    bool judging = watch;
    auto judge = [&] {
        judging = false;
        attempt.look = lookAtTracks(job, listing.listing.tracks);
        bool holds = false;
        if (attempt.look->outcome == ConvertOutcome::landed) {
            attempt.settled = settledPlan(job, plan, *attempt.look, listing.details);
            holds = sameRun(*attempt.settled, plan);
        }
        if (holds) openUp();
        return holds ? Reading::more : Reading::stopChild;
    };
    attempt.followed = followChild(*child, [&](std::string_view raw) {
        Reading next = Reading::more;
        if (listing.line(raw) && judging) next = judge();
        follower.line(raw);
        return next;
    });
    attempt.details = listing.details;
    attempt.chapters = distinctChapters(listing.details);
    if (judging && listing.listing.sawInput) {
        judge();
    } else if (judging) {
        // FFmpeg never listed the input: what it said explains the failure.
        openUp();
    }
    return attempt;
}

// The cover as a file, taken while `convert` runs the conversion on this
// thread: the input's own picture is written out, so that it joins the
// finished output as a frame would. Without a thread to spare, one after the
// other.
GrabbedCover grabWhileConverting(const std::string& ffmpegPath, const Job& job, FrameFile& frame,
                                 const std::function<void()>& convert) {
    GrabbedCover grabbed;
    auto grab = [&] { grabbed = grabCover(ffmpegPath, ffmpegSafePath(job.input), frame, true); };
    std::thread grabber;
    try {
        grabber = std::thread(grab);
    } catch (const std::system_error&) {
        grab();
    }
    convert();
    if (grabber.joinable()) grabber.join();
    return grabbed;
}

// What -music settles before the run when no picture file is found: the
// cover from a short run of its own, whose listing also settles the track
// and the tags. Nothing is settled when FFmpeg could not list the input: the
// conversion run then says why.
struct MusicStart {
    RunPlan plan;
    bool settled = false;
    std::optional<LookResult> look;
    std::size_t chapters = 0;
    std::string coverProblem;
};

MusicStart startMusic(const std::string& ffmpegPath, const Job& job, FrameFile& frame) {
    MusicStart start;
    start.plan.music = MusicExtras{coverPictureFor(job.input), musicTags(job, ChapterListing{})};
    if (start.plan.music->cover) return start;
    GrabbedCover grabbed = grabCover(ffmpegPath, ffmpegSafePath(job.input), frame, false);
    start.coverProblem = grabbed.problem;
    start.plan.music->cover = grabbed.cover;
    if (!grabbed.listed) return start;
    start.look = lookAtTracks(job, grabbed.streams.tracks);
    start.chapters = distinctChapters(grabbed.details);
    if (start.look->outcome == ConvertOutcome::landed) {
        start.plan = settledPlan(job, start.plan, *start.look, grabbed.details);
        start.settled = true;
    }
    return start;
}

}  // namespace

ConvertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const ProgressReceiver& onProgress, const EchoSink& echo) {
    if (job.split) return runSplit(ffmpegPath, job, verbose, onProgress, echo);
    ConvertResult result;
    result.command = job.shellCommand();
    std::expected<TemporaryOutput, std::string> temporary = temporaryFor(job.output);
    if (!temporary) {
        endWith(result, ConvertOutcome::failed, formatText(noTemporary, temporary.error().c_str()));
        return result;
    }
    // An input named like the output's temporary file is the user's: never
    // delete it or let FFmpeg write over it.
    if (!temporary->created && sameExistingFile(job.input, temporary->path)) {
        endWith(result, ConvertOutcome::failed, formatText(partIsInput, temporary->path.c_str()));
        return result;
    }
    PartGuard part{temporary->path};
    // A .part left by a killed earlier run must never pass for this run's.
    if (!temporary->created) removeFile(part.path);

    const RunSinks sinks{verbose, &onProgress, &echo};
    RunPlan plan{job.knownPick, std::nullopt};
    // A pick settled before the run needs no look of its own; -music's tags
    // always do, unless its cover's run settled them.
    bool watch = (job.needsLook() && !job.knownPick) || job.music;
    if (watch && !plan.pick) plan.pick = firstPick(job);
    std::optional<LookResult> earlyLook;
    FrameFile frame;  // made only for a cover taken from the video
    auto started = std::chrono::steady_clock::now();
    // An encoding with no picture file takes its cover side by side with the
    // sound: both runs start at once, and the cover and the tags join the
    // finished output afterwards.
    std::optional<std::expected<Attempt, std::string>> sideBySide;
    bool musicAfter = false;
    if (job.music && !job.copyAac && !job.track && !job.knownPick && !coverPictureFor(job.input)) {
        plan.pick.reset();
        GrabbedCover grabbed = grabWhileConverting(
            ffmpegPath, job, frame, [&] { sideBySide = runOnce(ffmpegPath, job, part.path, plan, false, sinks); });
        if (interrupted()) {
            endWith(result, ConvertOutcome::interrupted, stopped);
            return result;
        }
        plan.music = MusicExtras{grabbed.cover, {}};
        result.coverProblem = std::move(grabbed.problem);
        musicAfter = true;
        watch = false;
    } else if (job.music) {
        MusicStart music = startMusic(ffmpegPath, job, frame);
        if (interrupted()) {
            endWith(result, ConvertOutcome::interrupted, stopped);
            return result;
        }
        plan.music = std::move(music.plan.music);
        if (music.settled) plan.pick = music.plan.pick;
        result.coverProblem = std::move(music.coverProblem);
        result.chapters = music.chapters;
        earlyLook = std::move(music.look);
        if (earlyLook && earlyLook->outcome != ConvertOutcome::landed) {
            endWith(result, earlyLook->outcome, std::move(earlyLook->error));
            result.command.clear();
            return result;
        }
        watch = !music.settled;
        // An encoding that adds its picture file afterwards runs as it would
        // without -music, unless -track asks for a track.
        if (!music.settled && musicLater(plan) && !job.track) {
            watch = false;
            plan.pick = job.knownPick;
        }
    }
    auto attempt = sideBySide ? std::move(*sideBySide) : runOnce(ffmpegPath, job, part.path, plan, watch, sinks);
    // The listing asks for another track, or other tags: one more start.
    if (attempt && attempt->settled && !sameRun(*attempt->settled, plan) && !interrupted()) {
        discardTemporary(part.path, temporary->created);
        std::optional<LookResult> look = std::move(attempt->look);
        const std::size_t chapters = attempt->chapters;
        plan = *attempt->settled;
        attempt = runOnce(ffmpegPath, job, part.path, plan, false, sinks);
        if (attempt) {
            attempt->look = std::move(look);
            attempt->chapters = chapters;
        }
    }
    // A cover that FFmpeg could not take must not cost the sound: once more
    // without it.
    if (attempt && musicInRun(plan) && musicInRun(plan)->cover && !attempt->followed.exit.success() && !interrupted() &&
        (!attempt->look || attempt->look->outcome == ConvertOutcome::landed)) {
        discardTemporary(part.path, temporary->created);
        result.coverProblem = coverLeftOut(*plan.music->cover, describePlaceFailure(attempt->follower.tail));
        plan.music->cover.reset();
        std::optional<LookResult> look = std::move(attempt->look);
        const std::size_t chapters = attempt->chapters;
        attempt = runOnce(ffmpegPath, job, part.path, plan, false, sinks);
        if (attempt) {
            attempt->look = std::move(look);
            attempt->chapters = chapters;
        }
    }
    if (attempt && !attempt->look && earlyLook) attempt->look = std::move(earlyLook);
    if (!attempt) {
        endWith(result, ConvertOutcome::notStarted, std::move(attempt.error()));
        return result;
    }
    const ChildExit& exit = attempt->followed.exit;

    result.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    // Even a run that ended well just as the stop came is not kept: the
    // user stopped the batch before it was done.
    if (interrupted()) {
        endWith(result, ConvertOutcome::interrupted, stopped);
        return result;
    }
    if (attempt->look && attempt->look->outcome != ConvertOutcome::landed) {
        // The file cannot give what was asked: the reason alone says it, and
        // no command would do better.
        endWith(result, attempt->look->outcome, std::move(attempt->look->error));
        result.command.clear();
        return result;
    }
    const std::optional<MusicExtras> ranWith = musicInRun(plan);
    result.command = job.shellCommand(plan.pick, ranWith ? &*ranWith : nullptr);
    result.tail = std::move(attempt->follower.tail);
    result.notes = std::move(attempt->follower.notes);
    if (watch && !attempt->look) {
        // FFmpeg never listed the input, so the track asked for is unknown.
        endWith(result, ConvertOutcome::failed,
                exit.success() ? unreadableInputText : describeFailure(exit, result.tail));
        return result;
    }
    if (attempt->look) {
        result.track = std::move(attempt->look->track);
        result.copied = attempt->look->pick.copy;
    }
    if (plan.music) {
        result.cover = plan.music->cover;
        if (!earlyLook) result.chapters = attempt->chapters;
    }
    if (!exit.success()) {
        endWith(result, ConvertOutcome::failed, describeFailure(exit, result.tail));
        return result;
    }
    if (result.notes.outputUnfinished) {
        endWith(result, ConvertOutcome::failed, describeUnfinishedOutput(result.tail));
        return result;
    }
    auto info = fileStat(part.path);
    if (!info) {
        endWith(result, ConvertOutcome::failed, outputMissing);
        return result;
    }
    if (info->size == 0) {
        endWith(result, ConvertOutcome::failed, outputEmpty);
        return result;
    }
    std::string finished = part.path;
    PartGuard covered{"", true};
    if (musicLater(plan) || musicAfter) {
        const MusicTags tags = musicTags(job, attempt->details);
        const CoverArt* cover = plan.music->cover ? &*plan.music->cover : nullptr;
        auto withCover = cover || !tags.empty() ? addCover(ffmpegPath, part.path, cover, tags, job.output)
                                                : std::expected<std::string, std::string>(part.path);
        if (withCover) {
            finished = *withCover;
        } else {
            if (cover) result.coverProblem = std::move(withCover.error());
            result.cover.reset();
            // Without the picture, the tags at least.
            if (cover && !tags.empty() && !interrupted()) {
                if (auto tagged = addCover(ffmpegPath, part.path, nullptr, tags, job.output)) finished = *tagged;
            }
        }
        if (finished != part.path) {
            covered.path = finished;
            covered.landed = false;
            info = fileStat(finished);
        }
        if (interrupted()) {
            endWith(result, ConvertOutcome::interrupted, stopped);
            return result;
        }
    }
    if (!info) {
        endWith(result, ConvertOutcome::failed, outputMissing);
        return result;
    }
    auto landed = landPart(finished, job.output);
    part.landed = finished == part.path;  // landPart deleted it on failure
    covered.landed = true;
    if (!landed) {
        endWith(result, ConvertOutcome::failed, landed.error());
        return result;
    }
    result.size = info->size;
    return result;
}
