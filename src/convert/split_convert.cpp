#include "convert/split_convert.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "base/formatting.h"
#include "base/paths.h"
#include "base/text.h"
#include "convert/chapter_names.h"
#include "convert/convert_endings.h"
#include "ffmpeg/diagnose.h"
#include "convert/frame_grab.h"
#include "convert/split_args.h"
#include "convert/track_choice.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/land_together.h"
#include "system/process.h"
#include "system/temporary_name.h"

namespace {

const char* const writesOverInput = "按章节分开后的文件 %s 就是输入文件，请用 -d 换一个输出目录";

std::string albumOf(const ChapterListing& listing, const std::string& input) {
    if (!trimSpace(listing.title).empty()) return listing.title;
    const std::string base = baseName(input);
    const std::string stem = base.substr(0, base.size() - extension(base).size());
    return stem.empty() ? base : stem;
}

struct LookLines {
    InputListing tracks;
    ChapterListing chapters;
    std::vector<std::string> tail;

    void line(std::string_view raw) {
        chapters.line(raw);
        std::string_view trimmed = trimSpace(raw);
        if (trimmed.empty()) return;
        tracks.line(trimmed);
        if (tail.size() == tailLines) tail.erase(tail.begin());
        tail.emplace_back(trimmed);
    }
};

SplitSource sourceOf(LookLines& look, const Job& job) {
    SplitSource source;
    source.tracks = std::move(look.tracks.tracks);
    source.videos = std::move(look.tracks.videos);
    source.chaptersListed = look.chapters.chapters.size();
    source.album = albumOf(look.chapters, job.input);
    std::vector<Piece> pieces = piecesOf(look.chapters);
    const int count = static_cast<int>(pieces.size());
    for (int k = 1; k <= count; ++k) {
        Piece& piece = pieces[static_cast<std::size_t>(k - 1)];
        ChapterFile file;
        file.output = chapterOutput(job.output, k, count, piece.title);
        file.titleTag = trimSpace(piece.title).empty() ? untitledChapterTag(job.output, k, count) : piece.title;
        file.piece = std::move(piece);
        source.files.push_back(std::move(file));
    }
    return source;
}

// Deletes every temporary file on every way out that did not land them.
struct TemporaryFiles {
    std::vector<std::string> paths;
    bool landed = false;
    ~TemporaryFiles() {
        if (landed) return;
        for (const std::string& path : paths) removeFile(path);
    }
};

// The source without chapters: converted whole, with the look's track.
ConvertResult runWhole(const std::string& ffmpegPath, const Job& job, const AudioTrack& track, bool verbose,
                       const ProgressReceiver& onProgress, const EchoSink& echo) {
    Job whole = job;
    whole.split = false;
    const bool copy = job.copyAac && copiesIntoMp4(track);
    // Counted among the sound tracks, as the run maps them.
    int place = 0;
    for (const AudioTrack& other : job.splitSource->tracks) {
        if (other.index == track.index) break;
        ++place;
    }
    whole.knownPick = StreamPick{place, copy};
    ConvertResult result = runConvert(ffmpegPath, whole, verbose, onProgress, echo);
    result.copied = copy;
    result.track = track;
    return result;
}

struct PiecesRun {
    FollowedChild followed;
    StderrFollower follower;
};

std::expected<PiecesRun, std::string> runPieces(const std::string& ffmpegPath, const SplitRequest& request,
                                                bool verbose, const ProgressReceiver& onProgress,
                                                const EchoSink& echo) {
    auto child = startChild(ffmpegPath, splitArgs(request));
    if (!child) return std::unexpected(child.error());
    PiecesRun run;
    run.follower.verbose = verbose;
    run.follower.onProgress = &onProgress;
    run.follower.echo = &echo;
    run.followed = followChild(*child, [&run](std::string_view line) {
        run.follower.line(line);
        return Reading::more;
    });
    return run;
}

struct SplitCover {
    std::optional<CoverArt> cover;
    std::string problem;
};

// -music's cover for every chapter file: a picture file, the source's own
// picture (its look listed it), else a frame from a short run. A copied
// split needs its cover as a file (split_args.h).
SplitCover splitCover(const std::string& ffmpegPath, const Job& job, const SplitSource& source, bool copy,
                      FrameFile& frame) {
    SplitCover chosen;
    if ((chosen.cover = coverPictureFor(job.input))) return chosen;
    bool video = false;
    for (const VideoStream& stream : source.videos) {
        if (!stream.attachedPicture) {
            video = true;
            continue;
        }
        CoverArt own{CoverKind::ownPicture, {}, stream.index, !mp4HoldsPicture(stream.codec), {}, stream.codec};
        chosen.cover = copy ? ownPictureFile(ffmpegPath, ffmpegSafePath(job.input), own, frame, chosen.problem) : own;
        return chosen;
    }
    if (!video) return chosen;
    GrabbedCover grabbed = grabCover(ffmpegPath, ffmpegSafePath(job.input), frame, false);
    chosen.cover = grabbed.cover;
    chosen.problem = grabbed.cover ? std::string() : std::string(frameUnreadable);
    return chosen;
}

}  // namespace

SplitSource splitSourceOf(const std::vector<std::string>& lookLines, const Job& job) {
    LookLines look;
    for (const std::string& line : lookLines) look.line(line);
    return sourceOf(look, job);
}

// FFmpeg with the input alone lists it and exits: what the names need.
std::vector<std::string> lookArgs(const std::string& input) { return {"-hide_banner", "-nostdin", "-i", input}; }

SplitSource readSplitSource(const std::string& ffmpegPath, const Job& job) {
    auto child = startChild(ffmpegPath, lookArgs(ffmpegSafePath(job.input)));
    if (!child) {
        SplitSource failed;
        failed.lookError = child.error();
        failed.lookNotStarted = true;
        return failed;
    }
    LookLines look;
    FollowedChild followed = followChild(*child, [&look](std::string_view line) {
        look.line(line);
        return Reading::more;
    });
    if (!look.tracks.sawInput) {
        SplitSource failed;
        failed.lookError = describeFailure(followed.exit, look.tail);
        failed.lookTail = std::move(look.tail);
        return failed;
    }
    return sourceOf(look, job);
}

void readSplitSources(std::vector<Job>& jobs, const std::string& ffmpegPath, int atOnce) {
    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].split && !jobs[i].refusal && !jobs[i].skip) toRead.push_back(i);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t at; (at = next++) < toRead.size();) {
            Job& job = jobs[toRead[at]];
            job.splitSource = readSplitSource(ffmpegPath, job);
        }
    };
    std::vector<std::thread> workers;
    for (int w = 1; w < atOnce && static_cast<std::size_t>(w) < toRead.size(); ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& worker : workers) worker.join();
}

std::vector<std::string> plannedOutputs(const Job& job) {
    if (!job.split || !job.splitSource || job.splitSource->files.empty()) return {job.output};
    std::vector<std::string> outputs;
    for (const ChapterFile& file : job.splitSource->files) outputs.push_back(file.output);
    return outputs;
}

std::string shownOutput(const Job& job) {
    if (!job.split || !job.splitSource || job.splitSource->files.empty()) return job.output;
    return chapterOutputsShown(job.output, static_cast<int>(job.splitSource->files.size()));
}

ConvertResult runSplit(const std::string& ffmpegPath, const Job& job, bool verbose, const ProgressReceiver& onProgress,
                       const EchoSink& echo) {
    ConvertResult result;
    const SplitSource source = job.splitSource ? *job.splitSource : readSplitSource(ffmpegPath, job);
    if (source.lookError) {
        endWith(result, source.lookNotStarted ? ConvertOutcome::notStarted : ConvertOutcome::failed, *source.lookError);
        result.tail = source.lookTail;
        result.command = commandLine(lookArgs(job.input));
        return result;
    }
    if (source.tracks.empty()) {
        endWith(result, ConvertOutcome::failed, noSoundTrack);
        return result;
    }
    auto track = chooseTrack(source.tracks, job.track);
    if (!track) {
        endWith(result, ConvertOutcome::failed, std::move(track.error()));
        return result;
    }
    if (source.files.empty()) return runWhole(ffmpegPath, job, *track, verbose, onProgress, echo);

    result.copied = job.copyAac && copiesIntoMp4(*track);
    result.track = *track;
    SplitRequest request{ffmpegSafePath(job.input), track->index, result.copied, job.bitrate, source.album, {}};
    FrameFile frame;
    if (job.music) {
        SplitCover cover = splitCover(ffmpegPath, job, source, result.copied, frame);
        if (interrupted()) {
            endWith(result, ConvertOutcome::interrupted, stopped);
            return result;
        }
        result.cover = cover.cover;
        result.coverProblem = std::move(cover.problem);
        request.cover = cover.cover;
        if (cover.cover) request.coverFile = ffmpegSafePath(cover.cover->file);
    }
    SplitRequest shown = request;
    shown.input = job.input;
    if (shown.cover) shown.coverFile = shown.cover->file;
    TemporaryFiles temporaries;
    std::vector<Landing> landings;
    for (const ChapterFile& file : source.files) {
        if (sameExistingFile(job.input, file.output)) {
            endWith(result, ConvertOutcome::failed, formatText(writesOverInput, file.output.c_str()));
            return result;
        }
        std::expected<TemporaryOutput, std::string> temporary = temporaryFor(file.output);
        if (!temporary) {
            endWith(result, ConvertOutcome::failed, formatText(noTemporary, temporary.error().c_str()));
            return result;
        }
        // An input named like a temporary file is the user's: never touch it.
        if (!temporary->created && sameExistingFile(job.input, temporary->path)) {
            endWith(result, ConvertOutcome::failed, formatText(writesOverInput, temporary->path.c_str()));
            return result;
        }
        temporaries.paths.push_back(temporary->path);
        // A temporary file left by a killed earlier run must never pass for this run's.
        if (!temporary->created) removeFile(temporary->path);
        landings.push_back({temporary->path, file.output});
        const SplitOutput out{file.piece.from, file.piece.to, ffmpegSafePath(temporary->path), file.titleTag};
        request.outputs.push_back(out);
        shown.outputs.push_back({out.from, out.to, file.output, out.title});
    }
    result.command = commandLine(splitArgs(shown));

    const auto started = std::chrono::steady_clock::now();
    auto pieces = runPieces(ffmpegPath, request, verbose, onProgress, echo);
    // A cover FFmpeg could not take must not cost the sound: once more without it.
    if (pieces && request.cover && !pieces->followed.exit.success() && !interrupted()) {
        result.coverProblem = coverLeftOut(*request.cover, describePlaceFailure(pieces->follower.tail));
        result.cover.reset();
        request.cover.reset();
        shown.cover.reset();
        result.command = commandLine(splitArgs(shown));
        pieces = runPieces(ffmpegPath, request, verbose, onProgress, echo);
    }
    if (!pieces) {
        endWith(result, ConvertOutcome::notStarted, pieces.error());
        return result;
    }
    FollowedChild& followed = pieces->followed;
    StderrFollower& follower = pieces->follower;
    const ChildExit& exit = followed.exit;
    result.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    result.tail = std::move(follower.tail);
    result.notes = std::move(follower.notes);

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
    std::int64_t size = 0;
    for (const Landing& landing : landings) {
        auto info = fileStat(landing.part);
        if (!info || info->size == 0) {
            endWith(result, ConvertOutcome::failed, info ? outputEmpty : outputMissing);
            return result;
        }
        size += info->size;
    }
    auto landed = landTogether(landings);
    temporaries.landed = true;  // landTogether deleted them on failure
    if (!landed) {
        endWith(result, ConvertOutcome::failed, landed.error());
        return result;
    }
    result.size = size;
    return result;
}
