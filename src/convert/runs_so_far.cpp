#include "convert/runs_so_far.h"

#include <algorithm>
#include <chrono>

#include "convert/cover_choice.h"
#include "convert/input_look.h"
#include "convert/split_convert.h"
#include "convert/track_choice.h"
#include "ffmpeg/ffmpeg_streams.h"

namespace {

bool copies(const Run& run) { return run.pick && run.pick->copy; }

CoverArt ownCover(const VideoStream& stream) {
    CoverArt own;
    own.kind = CoverKind::ownPicture;
    own.stream = stream.index;
    own.toPng = !mp4HoldsPicture(stream.codec);
    own.codec = stream.codec;
    return own;
}

// The input's own picture as a file, for a run that needs its cover so.
CoverSoFar writtenOut(const JobSoFar& soFar, const CoverArt& own) {
    const DoneRun* written = lastRunOf(soFar, RunKind::ownPicture);
    if (!written) return {Run{.kind = RunKind::ownPicture, .cover = own}, {}, {}};
    if (!runSucceeded(written->outcome)) return {{}, {}, coverLeftOut(own)};
    CoverArt file = own;
    file.file = written->outcome.file;
    file.toPng = false;
    return {{}, file, {}};
}

// A keyframe that shows something; a video dark throughout gives its first.
CoverSoFar frameTaken(const JobSoFar& soFar, const DoneRun& frame) {
    const DoneRun* dark = lastRunOf(soFar, RunKind::darkFrame);
    if (!dark && frame.outcome.exit.success() && !frame.outcome.frameAt)
        return {Run{.kind = RunKind::darkFrame}, {}, {}};
    const RunResult& taken = dark ? dark->outcome : frame.outcome;
    if (!runSucceeded(taken) || !taken.frameAt) return {{}, {}, frameUnreadable};
    CoverArt art;
    art.kind = CoverKind::frame;
    art.file = taken.file;
    // FFmpeg's times start at the input's start, as the user's player counts.
    art.at = std::max(*taken.frameAt, std::chrono::nanoseconds(0));
    return {{}, art, {}};
}

// The one order of covers: a picture file, the input's own picture, a
// keyframe. The video streams come from the look when known, else from the
// frame run's own listing.
CoverSoFar chosenCover(const JobSoFar& soFar, const std::vector<VideoStream>* known, bool asFile) {
    if (soFar.pictureFile) return {{}, soFar.pictureFile, {}};
    const DoneRun* frame = lastRunOf(soFar, RunKind::frame);
    const bool listed = frame && frame->outcome.facts.listed;
    const std::vector<VideoStream>* videos = known ? known : listed ? &frame->outcome.facts.videos : nullptr;
    if (videos) {
        if (const VideoStream* own = ownPictureAmong(*videos)) {
            return asFile ? writtenOut(soFar, ownCover(*own)) : CoverSoFar{{}, ownCover(*own), {}};
        }
        if (!hasMovingVideo(*videos)) return {};
    }
    if (!frame) return {Run{.kind = RunKind::frame, .judged = true}, {}, {}};
    if (frame->outcome.notRun) return {{}, {}, frameUnreadable};
    // An input FFmpeg could not list at all is the conversion's to explain.
    if (!listed) return {{}, {}, known ? std::optional<CoverProblem>(frameUnreadable) : std::nullopt};
    return frameTaken(soFar, *frame);
}

}  // namespace

const DoneRun* lastRunOf(const JobSoFar& soFar, RunKind kind) {
    for (auto done = soFar.done.rbegin(); done != soFar.done.rend(); ++done) {
        if (done->run.kind == kind) return &*done;
    }
    return nullptr;
}

const DoneRun* firstRunOf(const JobSoFar& soFar, RunKind kind) {
    for (const DoneRun& done : soFar.done) {
        if (done.run.kind == kind) return &done;
    }
    return nullptr;
}

std::size_t runsOf(const JobSoFar& soFar, RunKind kind) {
    return static_cast<std::size_t>(std::count_if(soFar.done.begin(), soFar.done.end(),
                                                  [kind](const DoneRun& done) { return done.run.kind == kind; }));
}

std::optional<MusicExtras> musicInRun(const Run& run) {
    if (run.music && run.music->cover && !coverInRun(*run.music->cover, copies(run))) return std::nullopt;
    return run.music;
}

bool coverBesideConversion(const Job& job, const JobSoFar& soFar) {
    return job.music && !job.copyAac && !job.track && !job.knownPick && !soFar.pictureFile;
}

CoverSoFar wholeCover(const Job& job, const JobSoFar& soFar) {
    // Beside an encoding the own picture joins the finished output as a frame would.
    return chosenCover(soFar, nullptr, coverBesideConversion(job, soFar));
}

// A copied split reads its cover as a file (split_args.h).
CoverSoFar splitCover(const JobSoFar& soFar, const SplitSource& source, bool copy) {
    return chosenCover(soFar, &source.videos, copy);
}

const InputFacts* settlingListing(const Job& job, const JobSoFar& soFar) {
    if (!job.music || coverBesideConversion(job, soFar)) return nullptr;
    const DoneRun* frame = firstRunOf(soFar, RunKind::frame);
    return frame && frame->outcome.facts.listed ? &frame->outcome.facts : nullptr;
}

std::optional<AudioTrack> splitTrack(const Job& job, const SplitSource& source) {
    if (source.lookError || source.tracks.empty()) return std::nullopt;
    auto track = chooseTrack(source.tracks, job.track);
    return track ? std::optional<AudioTrack>(*track) : std::nullopt;
}

bool joinedAfterwards(const Job& job, const JobSoFar& soFar, const Run& conversion) {
    return coverBesideConversion(job, soFar) || (conversion.music && !musicInRun(conversion));
}

std::optional<SplitSource> splitSourceSoFar(const Job& job, const JobSoFar& soFar) {
    if (job.splitSource) return job.splitSource;
    const DoneRun* look = lastRunOf(soFar, RunKind::list);
    if (!look) return std::nullopt;
    return splitSourceFrom(look->outcome, job);
}

Job wholeJobOf(const Job& job, const SplitSource& source, const AudioTrack& track) {
    Job whole = job;
    whole.split = false;
    // Counted among the sound tracks, as the run maps them.
    int place = 0;
    for (const AudioTrack& other : source.tracks) {
        if (other.index == track.index) break;
        ++place;
    }
    const bool copy = job.copyAac && copiesIntoMp4(track);
    whole.knownPick = StreamPick{place, copy, false, mixesDown(track, copy)};
    return whole;
}
