#include "convert/job_end.h"

#include <optional>
#include <utility>

#include "convert/convert_endings.h"
#include "convert/input_look.h"
#include "convert/runs_so_far.h"
#include "convert/split_convert.h"
#include "convert/track_choice.h"
#include "ffmpeg/chapters.h"
#include "ffmpeg/diagnose.h"

namespace {

std::chrono::nanoseconds between(const RunResult& from, const RunResult& to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to.ended - from.started);
}

// The checks of a finished run, whole output or chapter files alike; true
// when one failed, which result then says.
bool failedChecks(ConvertResult& result, const RunResult& run) {
    if (!run.exit.success()) {
        endWith(result, ConvertOutcome::failed, describeFailure(run.exit, result.tail));
        return true;
    }
    if (run.notes.outputUnfinished) {
        endWith(result, ConvertOutcome::failed, describeUnfinishedOutput(result.tail, run.notes.unfinishedLine));
        return true;
    }
    if (run.sizes.empty()) {
        endWith(result, ConvertOutcome::failed, outputMissing);
        return true;
    }
    for (std::int64_t size : run.sizes) {
        if (size > 0) continue;
        endWith(result, ConvertOutcome::failed, size < 0 ? outputMissing : outputEmpty);
        return true;
    }
    return false;
}

// Why a cover run that failed left the cover out: the place's trouble (a
// full disk, say) or that the picture could not be read.
CoverProblem joinFailure(const DoneRun& added, const CoverArt& cover) {
    if (added.outcome.notRun) return coverLeftOutBy(*added.outcome.notRun);
    return coverLeftOut(cover, describePlaceFailure(added.outcome.tail));
}

// The cover a run carried when it failed and a run without it followed.
std::optional<CoverArt> carriedCover(const Run& run) {
    if (run.kind == RunKind::split) return run.cover;
    const std::optional<MusicExtras> music = musicInRun(run);
    return music ? music->cover : std::nullopt;
}

void noteCoverRetry(ConvertResult& result, const JobSoFar& soFar, RunKind kind) {
    const DoneRun* before = nullptr;
    for (const DoneRun& done : soFar.done) {
        if (done.run.kind != kind) continue;
        const std::optional<CoverArt> cover = before ? carriedCover(before->run) : std::nullopt;
        if (cover && !before->outcome.stopped && !carriedCover(done.run)) {
            result.coverProblem = coverLeftOut(*cover, describePlaceFailure(before->outcome.tail));
        }
        before = &done;
    }
}

// The look that settled the whole output's track: its own judged run's, else
// the cover run's listing.
std::optional<LookResult> settlingLook(const Job& job, const JobSoFar& soFar, bool& judgedUnlisted) {
    const DoneRun* judged = firstRunOf(soFar, RunKind::convert);
    // An encoding on FFmpeg's own choice is judged only for a downmix: what
    // it cannot convert, FFmpeg's own words say, as they always did.
    const bool ownChoice = !job.copyAac && !job.track && judged && judged->run.pick && judged->run.pick->ffmpegChooses;
    if (judged && judged->run.judged && !ownChoice) {
        judgedUnlisted = !judged->outcome.facts.listed;
        if (!judgedUnlisted) return lookAtTracks(job, judged->outcome.facts.tracks);
    }
    if (const InputFacts* listed = settlingListing(job, soFar)) return lookAtTracks(job, listed->tracks);
    return std::nullopt;
}

// The finished output the cover and tags joined, or the conversion's own.
std::string joinedOutput(ConvertResult& result, const JobSoFar& soFar, const RunFiles& files) {
    const DoneRun* first = firstRunOf(soFar, RunKind::addCover);
    if (!first) return files.part;
    if (runSucceeded(first->outcome)) return first->outcome.file;
    if (first->run.music->cover) {
        result.coverProblem = joinFailure(*first, *first->run.music->cover);
        result.cover.reset();
    }
    const DoneRun* tagsAlone = lastRunOf(soFar, RunKind::addCover);
    if (tagsAlone != first && runSucceeded(tagsAlone->outcome)) return tagsAlone->outcome.file;
    // The sound lands without the tags it was to have: the user is told.
    if (!tagsAlone->run.music->tags.empty()) result.notes.tagsLeftOut = true;
    return files.part;
}

std::int64_t sizeOf(const JobSoFar& soFar, const std::string& finished) {
    // The last run that wrote it: an ended first pick wrote the same name.
    for (auto done = soFar.done.rbegin(); done != soFar.done.rend(); ++done) {
        if (done->outcome.file == finished && !done->outcome.sizes.empty()) return done->outcome.sizes.front();
    }
    return 0;
}

void takeMusic(ConvertResult& result, const Job& job, const JobSoFar& soFar, const DoneRun& conversion) {
    const CoverSoFar cover = wholeCover(job, soFar);
    result.coverProblem = cover.problem;
    result.cover = coverBesideConversion(job, soFar) ? cover.art : conversion.run.music->cover;
    const InputFacts* listed = settlingListing(job, soFar);
    result.chapters = distinctChapters(listed ? listed->details : conversion.outcome.facts.details);
    noteCoverRetry(result, soFar, RunKind::convert);
}

JobEnd wholeEnd(const Job& job, const JobSoFar& soFar, const RunFiles& files) {
    JobEnd end;
    ConvertResult& result = end.result;
    result.command = job.shellCommand();
    bool judgedUnlisted = false;
    std::optional<LookResult> look = settlingLook(job, soFar, judgedUnlisted);
    const DoneRun* conversion = lastRunOf(soFar, RunKind::convert);
    if (look && look->outcome != ConvertOutcome::landed) {
        // The file cannot give what was asked: the reason alone says it, and
        // no command would do better.
        endWith(result, look->outcome, std::move(look->error));
        result.command.clear();
        return end;
    }
    if (!conversion) {
        endWith(result, ConvertOutcome::failed, outputMissing);
        return end;
    }
    const RunResult& run = conversion->outcome;
    if (run.notRun) {
        endWith(result, ConvertOutcome::notStarted, *run.notRun);
        return end;
    }
    const DoneRun& firstRun = soFar.done.front();
    result.elapsed = between(firstRun.outcome, run);
    result.command = runCommand(job, soFar, conversion->run);
    result.tail = run.tail;
    result.notes = run.notes;
    if (judgedUnlisted) {
        // FFmpeg never listed the input, so the track asked for is unknown.
        endWith(result, ConvertOutcome::failed,
                run.exit.success() ? unreadableInputText : describeFailure(run.exit, result.tail));
        return end;
    }
    if (look) {
        result.track = std::move(look->track);
        result.copied = look->pick.copy;
    }
    if (job.music) takeMusic(result, job, soFar, *conversion);
    if (failedChecks(result, run)) return end;
    const std::string finished =
        joinedAfterwards(job, soFar, conversion->run) ? joinedOutput(result, soFar, files) : files.part;
    result.size = sizeOf(soFar, finished);
    end.land.emplace_back(finished, job.output);
    return end;
}

JobEnd splitLookFailed(const Job& job, const SplitSource& source) {
    JobEnd end;
    endWith(end.result, source.lookNotStarted ? ConvertOutcome::notStarted : ConvertOutcome::failed, *source.lookError);
    end.result.tail = source.lookTail;
    end.result.command = commandLine(lookArgs(job.input));
    return end;
}

JobEnd chaptersEnd(const Job& job, const JobSoFar& soFar, const RunFiles& files, JobEnd end) {
    ConvertResult& result = end.result;
    const DoneRun* last = lastRunOf(soFar, RunKind::split);
    if (!last) {
        endWith(result, ConvertOutcome::failed, outputMissing);
        return end;
    }
    result.command = runCommand(job, soFar, last->run);
    const RunResult& run = last->outcome;
    if (run.notRun) {
        endWith(result, ConvertOutcome::notStarted, *run.notRun);
        return end;
    }
    if (!last->run.cover) result.cover.reset();
    noteCoverRetry(result, soFar, RunKind::split);
    result.elapsed = between(firstRunOf(soFar, RunKind::split)->outcome, run);
    result.tail = run.tail;
    result.notes = run.notes;
    if (failedChecks(result, run)) return end;
    const std::optional<SplitSource> source = splitSourceSoFar(job, soFar);
    // Where the run's position stopped is where the sound ends.
    const std::chrono::nanoseconds soundEnd = run.notes.reached;
    for (std::size_t k = 0; k < source->files.size() && k < files.parts.size(); ++k) {
        if (k > 0 && soundEnd.count() > 0 && source->files[k].piece.from >= soundEnd) {
            result.chaptersAfterSound.push_back(static_cast<int>(k + 1));
            continue;
        }
        end.land.emplace_back(files.parts[k], source->files[k].output);
        result.size += run.sizes[k];
    }
    return end;
}

JobEnd splitEnd(const Job& job, const JobSoFar& soFar, const RunFiles& files) {
    JobEnd end;
    ConvertResult& result = end.result;
    const std::optional<SplitSource> source = splitSourceSoFar(job, soFar);
    if (!source) {
        endWith(result, ConvertOutcome::failed, outputMissing);
        return end;
    }
    if (source->lookError) return splitLookFailed(job, *source);
    if (source->tracks.empty()) {
        endWith(result, ConvertOutcome::failed, noSoundTrack);
        return end;
    }
    auto track = chooseTrack(source->tracks, job.track);
    if (!track) {
        endWith(result, ConvertOutcome::failed, std::move(track.error()));
        return end;
    }
    const bool copy = job.copyAac && copiesIntoMp4(*track);
    if (source->files.empty()) end = wholeEnd(wholeJobOf(job, *source, *track), soFar, files);
    end.result.copied = copy;
    end.result.track = *track;
    if (source->files.empty()) return end;
    if (job.music) {
        CoverSoFar cover = splitCover(soFar, *source, copy);
        result.cover = cover.art;
        result.coverProblem = std::move(cover.problem);
    }
    return chaptersEnd(job, soFar, files, std::move(end));
}

}  // namespace

JobEnd jobEnd(const Job& job, const JobSoFar& soFar, const RunFiles& files) {
    if (soFar.interrupted) {
        JobEnd end;
        endWith(end.result, ConvertOutcome::interrupted, stopped);
        return end;
    }
    return job.split ? splitEnd(job, soFar, files) : wholeEnd(job, soFar, files);
}
