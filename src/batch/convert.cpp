#include "batch/convert.h"

#include <utility>

#include "base/formatting.h"
#include "batch/diagnose.h"
#include "batch/input_look.h"
#include "batch/track_choice.h"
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

// The look before the run: the pick, or the job's failure in result.
std::optional<StreamPick> pickStream(const std::string& ffmpegPath, const Job& job, ConvertResult& result) {
    LookResult look = lookAtInput(ffmpegPath, job);
    if (interrupted()) {
        endWith(result, ConvertOutcome::interrupted, stopped);
        return std::nullopt;
    }
    if (look.err) {
        endWith(result, look.notStarted ? ConvertOutcome::notStarted : ConvertOutcome::failed, std::move(*look.err));
        result.tail = std::move(look.tail);
        result.command = job.lookCommand();
        return std::nullopt;
    }
    // Nothing ran that the user could repeat or read more from: the reason
    // alone says it.
    result.command.clear();
    if (look.tracks.empty()) {
        endWith(result, ConvertOutcome::failed, noSoundTrack);
        return std::nullopt;
    }
    auto track = chooseTrack(look.tracks, job.track);
    if (!track) {
        endWith(result, ConvertOutcome::failed, std::move(track.error()));
        return std::nullopt;
    }
    result.copied = job.copyAac && copiesIntoMp4(*track);
    result.track = std::move(*track);
    return StreamPick{result.track->index, result.copied};
}

}  // namespace

ConvertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const ProgressReceiver& onProgress, const EchoSink& echo) {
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
    std::optional<StreamPick> pick;
    // The look counts into the time the job took.
    auto started = std::chrono::steady_clock::now();
    if (job.needsLook()) {
        pick = pickStream(ffmpegPath, job, result);
        if (!pick) return result;
        result.command = job.shellCommand(pick);
    }
    const std::vector<std::string> args = job.ffmpegArgsWritingTo(part.path, pick);

    auto child = startChild(ffmpegPath, args);
    if (!child) {
        endWith(result, ConvertOutcome::notStarted, child.error());
        return result;
    }

    StderrFollower follower;
    follower.verbose = verbose;
    follower.onProgress = &onProgress;
    follower.echo = &echo;
    LineScanner scanner([&child](char* buffer, std::size_t size) { return child->readPipe(buffer, size); },
                        splitFFmpegLines, scanInitialSize, scanMaxLine);
    while (scanner.scan()) follower.line(scanner.token());

    // Reading stopped early: keep emptying the pipe so that the child never
    // blocks on it while we wait.
    if (scanner.tooLong()) {
        char discard[64 * 1024];
        while (child->readPipe(discard, sizeof discard) > 0) {
        }
    }
    ChildExit exit = child->wait();

    result.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    result.tail = std::move(follower.tail);
    result.notes = std::move(follower.notes);

    // Even a run that ended well just as the stop came is not kept: the
    // user stopped the batch before it was done.
    if (interrupted()) {
        endWith(result, ConvertOutcome::interrupted, stopped);
        return result;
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
