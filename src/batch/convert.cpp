#include "batch/convert.h"

#include <expected>
#include <utility>

#include "base/formatting.h"
#include "base/text.h"
#include "batch/diagnose.h"
#include "batch/input_look.h"
#include "batch/split_convert.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/part_file.h"
#include "system/process.h"
#include "system/temporary_name.h"

namespace {

const char* const outputMissing = "ffmpeg 报告成功，但没有找到输出文件";
const char* const outputEmpty = "输出文件大小为 0，转换失败（可能是源文件里没有音轨）";
const char* const stopped = "已中断";
const char* const partIsInput = "输出文件的临时名 %s 就是输入文件，请换一个输出文件名";
const char* const noTemporary = "无法创建临时输出文件: %s";

void endWith(ConvertResult& result, ConvertOutcome outcome, std::string why) {
    result.outcome = outcome;
    result.error = std::move(why);
}

// Deletes the .part on every way out that did not land it.
struct PartGuard {
    std::string path;
    bool landed = false;
    ~PartGuard() {
        if (!landed) removeFile(path);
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

// One start of FFmpeg and what its standard error said.
struct Attempt {
    FollowedChild followed;
    StderrFollower follower;
    std::optional<LookResult> look;  // set when the run's listing of input 0 was judged
};

// Starts FFmpeg on pick and follows it to its end. With watch, the listing
// of input 0 is judged as soon as it is complete (or when the run ends), and
// the run is ended at once unless the pick holds; until then its progress is
// not reported and its -v lines are held, so that an ended run shows nothing.
std::expected<Attempt, std::string> runOnce(const std::string& ffmpegPath, const Job& job, const std::string& temporary,
                                            const std::optional<StreamPick>& pick, bool watch, const RunSinks& sinks) {
    auto child = startChild(ffmpegPath, job.ffmpegArgsWritingTo(temporary, pick));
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
        const bool holds = attempt.look->outcome == ConvertOutcome::landed && pick && attempt.look->pick == *pick;
        if (holds) openUp();
        return holds ? Reading::more : Reading::stopChild;
    };
    attempt.followed = followChild(*child, [&](std::string_view raw) {
        Reading next = Reading::more;
        if (judging && listing.line(trimSpace(raw))) next = judge();
        follower.line(raw);
        return next;
    });
    if (judging && listing.listing.sawInput) {
        judge();
    } else if (judging) {
        // FFmpeg never listed the input: what it said explains the failure.
        openUp();
    }
    return attempt;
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
    std::optional<StreamPick> pick = job.knownPick;
    // A pick settled before the run needs no look of its own.
    const bool watch = job.needsLook() && !job.knownPick;
    if (watch) pick = firstPick(job);
    auto started = std::chrono::steady_clock::now();
    auto attempt = runOnce(ffmpegPath, job, part.path, pick, watch, sinks);
    // The listing chose another track than the first pick: one more start.
    if (attempt && attempt->look && attempt->look->outcome == ConvertOutcome::landed && attempt->look->pick != *pick &&
        !interrupted()) {
        discardTemporary(part.path, temporary->created);
        std::optional<LookResult> look = std::move(attempt->look);
        pick = look->pick;
        attempt = runOnce(ffmpegPath, job, part.path, pick, false, sinks);
        if (attempt) attempt->look = std::move(look);
    }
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
    result.command = job.shellCommand(pick);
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
    auto landed = landPart(part.path, job.output);
    part.landed = true;  // landPart deleted it on failure
    if (!landed) {
        endWith(result, ConvertOutcome::failed, landed.error());
        return result;
    }
    result.size = info->size;
    return result;
}
