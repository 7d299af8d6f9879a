#include "convert/job_runs.h"

#include <algorithm>
#include <utility>

#include "convert/input_look.h"
#include "convert/music_tags.h"
#include "convert/runs_so_far.h"
#include "convert/split_convert.h"
#include "convert/track_choice.h"

namespace {

bool sameConversion(const Run& a, const Run& b) { return a.pick == b.pick && musicInRun(a) == musicInRun(b); }

// ---- the conversion ----

// The likeliest pick before anything is listed: FFmpeg's own choice, which
// is the track a job without -track converts, unless a cover's maps leave
// FFmpeg none; else the one firstPick guesses.
StreamPick guessedPick(const Job& job) {
    if (job.music || job.track) return firstPick(job);
    return StreamPick{0, job.copyAac, true};
}

// An encoding without -copy and -track converts FFmpeg's own choice of
// track; its listing asks for another start only for a track to mix down,
// so that a mono or stereo source runs once, as it always did.
bool plainEncoding(const Job& job, const Run& run) {
    return run.pick && run.pick->ffmpegChooses && !job.copyAac && !job.track;
}

Run plainConversion() { return Run{.kind = RunKind::convert, .pick = StreamPick{0, false, true}, .judged = true}; }

// The track FFmpeg takes: the one its mapping names, once printed.
LookResult plainLook(const Job& job, const InputFacts& facts) {
    LookResult look = lookAtTracks(job, facts.tracks);
    const auto mapped = std::find_if(facts.tracks.begin(), facts.tracks.end(), [&](const AudioTrack& track) {
        return facts.mappedAudio == "0:" + std::to_string(track.index);
    });
    if (look.outcome != ConvertOutcome::landed || mapped == facts.tracks.end()) return look;
    const auto place = std::count_if(facts.tracks.begin(), facts.tracks.end(),
                                     [&](const AudioTrack& track) { return track.index < mapped->index; });
    look.pick = StreamPick{static_cast<int>(place), false, false, mixesDown(*mapped, false)};
    look.track = *mapped;
    return look;
}

// The conversion a listing asks for, keeping the cover already chosen.
std::optional<Run> settledConversion(const Job& job, const Run& started, const InputFacts& facts) {
    const LookResult look = plainEncoding(job, started) ? plainLook(job, facts) : lookAtTracks(job, facts.tracks);
    if (look.outcome != ConvertOutcome::landed) return std::nullopt;
    Run settled{.kind = RunKind::convert, .pick = look.pick};
    if (started.music) settled.music = MusicExtras{started.music->cover, musicTags(job, facts.details)};
    return settled;
}

std::optional<Run> firstConversion(const Job& job, const JobSoFar& soFar, const CoverSoFar& cover) {
    Run run{.kind = RunKind::convert};
    if (!job.music) {
        if (job.knownPick) {
            run.pick = job.knownPick;
        } else if (job.needsLook()) {
            run.pick = guessedPick(job);
            run.judged = true;
        } else {
            return plainConversion();
        }
        return run;
    }
    if (coverBesideConversion(job, soFar)) return plainConversion();
    if (const InputFacts* listed = settlingListing(job, soFar)) {
        run.music = MusicExtras{cover.art, {}};
        return settledConversion(job, run, *listed);
    }
    run.pick = job.knownPick ? *job.knownPick : guessedPick(job);
    run.music = MusicExtras{cover.art, musicTags(job, ChapterListing{})};
    // An encoding that adds its picture file afterwards runs as it would
    // without -music, unless -track asks for a track.
    if (!musicInRun(run) && !job.track) {
        run.pick = job.knownPick;
        if (!job.knownPick) {
            run.pick = plainConversion().pick;
            run.judged = true;
        }
        return run;
    }
    run.judged = true;
    return run;
}

std::vector<Run> conversionRuns(const Job& job, const JobSoFar& soFar, const CoverSoFar& cover) {
    const DoneRun* last = lastRunOf(soFar, RunKind::convert);
    if (!last) {
        std::optional<Run> first = firstConversion(job, soFar, cover);
        return first ? std::vector<Run>{*first} : std::vector<Run>{};
    }
    const RunResult& outcome = last->outcome;
    // The listing asks for another track, or other tags: one more start.
    if (outcome.stopped) {
        std::optional<Run> settled = settledConversion(job, last->run, outcome.facts);
        return settled ? std::vector<Run>{*settled} : std::vector<Run>{};
    }
    // A cover that FFmpeg could not take must not cost the sound: once more
    // without it.
    const std::optional<MusicExtras> carried = musicInRun(last->run);
    if (carried && carried->cover && !outcome.notRun && !outcome.exit.success()) {
        Run again = last->run;
        again.music->cover.reset();
        again.judged = false;
        return {again};
    }
    return {};
}

std::optional<CoverArt> coverToJoin(const Job& job, const JobSoFar& soFar, const Run& conversion,
                                    const CoverSoFar& cover) {
    return coverBesideConversion(job, soFar) ? cover.art : conversion.music->cover;
}

std::vector<Run> joiningRuns(const Job& job, const JobSoFar& soFar, const CoverSoFar& cover) {
    const DoneRun* conversion = lastRunOf(soFar, RunKind::convert);
    if (!conversion || !runSucceeded(conversion->outcome) || !joinedAfterwards(job, soFar, conversion->run)) return {};
    const std::optional<CoverArt> art = coverToJoin(job, soFar, conversion->run, cover);
    const MusicTags tags = musicTags(job, conversion->outcome.facts.details);
    const DoneRun* added = lastRunOf(soFar, RunKind::addCover);
    if (!added) {
        if (!art && tags.empty()) return {};
        return {Run{.kind = RunKind::addCover, .music = MusicExtras{art, tags}}};
    }
    // Without the picture, the tags at least.
    if (runsOf(soFar, RunKind::addCover) == 1 && !runSucceeded(added->outcome) && added->run.music->cover &&
        !tags.empty()) {
        return {Run{.kind = RunKind::addCover, .music = MusicExtras{std::nullopt, tags}}};
    }
    return {};
}

std::vector<Run> wholeRuns(const Job& job, const JobSoFar& soFar) {
    if (!job.music) return conversionRuns(job, soFar, {});
    const CoverSoFar cover = wholeCover(job, soFar);
    if (coverBesideConversion(job, soFar)) {
        const DoneRun* conversion = lastRunOf(soFar, RunKind::convert);
        if (!conversion) return {*cover.next, plainConversion()};
        // A conversion ended to mix its track down starts once more below.
        if (!runSucceeded(conversion->outcome) && !conversion->outcome.stopped) return {};
    }
    if (cover.next) return {*cover.next};
    std::vector<Run> runs = conversionRuns(job, soFar, cover);
    return runs.empty() ? joiningRuns(job, soFar, cover) : runs;
}

// ---- a split source ----

std::vector<Run> splitRuns(const Job& job, const JobSoFar& soFar) {
    const std::optional<SplitSource> source = splitSourceSoFar(job, soFar);
    if (!source) return {Run{.kind = RunKind::list}};
    const std::optional<AudioTrack> track = splitTrack(job, *source);
    if (!track) return {};
    if (source->files.empty()) return wholeRuns(wholeJobOf(job, *source, *track), soFar);
    const bool copy = job.copyAac && copiesIntoMp4(*track);
    const CoverSoFar cover = job.music ? splitCover(soFar, *source, copy) : CoverSoFar{};
    if (cover.next) return {*cover.next};
    const DoneRun* last = lastRunOf(soFar, RunKind::split);
    if (!last) {
        const StreamPick pick{track->index, copy, false, mixesDown(*track, copy)};
        return {Run{.kind = RunKind::split, .pick = pick, .cover = cover.art}};
    }
    // A cover FFmpeg could not take must not cost the sound: once more without it.
    if (last->run.cover && !last->outcome.notRun && !last->outcome.exit.success()) {
        Run again = last->run;
        again.cover.reset();
        return {again};
    }
    return {};
}

}  // namespace

bool runSucceeded(const RunResult& outcome) {
    if (outcome.notRun || !outcome.exit.success() || outcome.notes.outputUnfinished || outcome.sizes.empty()) {
        return false;
    }
    return std::all_of(outcome.sizes.begin(), outcome.sizes.end(), [](std::int64_t size) { return size > 0; });
}

std::vector<Run> nextRuns(const Job& job, const JobSoFar& soFar) {
    if (soFar.interrupted) return {};
    return job.split ? splitRuns(job, soFar) : wholeRuns(job, soFar);
}

bool runStillWanted(const Job& job, const Run& run, const InputFacts& facts) {
    if (run.kind == RunKind::frame) {
        // A picture of its own, or no video, leaves a frame nothing to do.
        return !ownPictureAmong(facts.videos) && hasMovingVideo(facts.videos);
    }
    if (run.kind != RunKind::convert || !run.pick) return true;
    if (plainEncoding(job, run)) {
        // What FFmpeg cannot convert, it says itself, as it always did.
        const LookResult look = plainLook(job, facts);
        return look.outcome != ConvertOutcome::landed || look.pick.downmix == run.pick->downmix;
    }
    const LookResult look = lookAtTracks(job, facts.tracks);
    if (look.outcome != ConvertOutcome::landed) return false;
    if (run.pick->ffmpegChooses) {
        // FFmpeg's own rule is the one the choice follows; the mapping, once
        // printed, says whether it did.
        if (look.pick.copy != run.pick->copy) return false;
        const std::string mapped = "0:" + std::to_string(look.track->index);
        return facts.mappedAudio.empty() || facts.mappedAudio == mapped;
    }
    const std::optional<Run> settled = settledConversion(job, run, facts);
    return settled && sameConversion(*settled, run);
}

bool rejudgedOnMapping(const Run& run) { return run.kind == RunKind::convert && run.pick && run.pick->ffmpegChooses; }
