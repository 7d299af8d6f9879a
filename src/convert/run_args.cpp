/*
 * Turns a run that has been decided on into the arguments FFmpeg is started with, or into the
 * command line as the user reads it. runArgs makes the input path safe for FFmpeg and writes to
 * the files in RunFiles, while runCommand keeps the job's own paths and gives an empty text for
 * the picture and cover-adding runs. Both build a split through splitRequest, which tells the two
 * uses apart by whether it is handed a RunFiles.
 */
#include "convert/run_args.h"

#include "base/paths.h"
#include "convert/frame_grab.h"
#include "convert/runs_so_far.h"
#include "convert/split_args.h"
#include "convert/split_convert.h"

namespace {

// The pointer leads into the caller's optional, so callers keep that in a named local while the
// arguments are built.
const MusicExtras* inRun(const std::optional<MusicExtras>& music) { return music ? &*music : nullptr; }

// forRun: the paths as FFmpeg is to read them; otherwise as the user reads them.
SplitRequest splitRequest(const Job& job, const JobSoFar& soFar, const Run& run, const RunFiles* files) {
    const std::optional<SplitSource> source = splitSourceSoFar(job, soFar);
    SplitRequest request{files ? ffmpegSafePath(job.input) : job.input,
                         run.pick ? run.pick->track : 0,
                         run.pick && run.pick->copy,
                         job.bitrate,
                         source ? source->album : std::string(),
                         {},
                         run.cover,
                         {}};
    if (run.cover) request.coverFile = files ? ffmpegSafePath(run.cover->file) : run.cover->file;
    request.downmix = run.pick && run.pick->downmix;
    // Without a known split source the request goes back with no outputs.
    if (!source) return request;
    for (std::size_t k = 0; k < source->files.size(); ++k) {
        const ChapterFile& file = source->files[k];
        std::string target = file.output;
        // A chapter with no matching part file gets an empty target, which avoids reading past the
        // end of parts.
        if (files) target = k < files->parts.size() ? ffmpegSafePath(files->parts[k]) : std::string();
        request.outputs.push_back({file.piece.from, file.piece.to, target, file.titleTag});
    }
    return request;
}

// Needs run.music to be set, as it is not checked here. An absent cover becomes a null pointer and
// an empty path, leaving the tags alone to be added.
std::vector<std::string> addCoverArgs(const Run& run, const RunFiles& files) {
    const std::optional<CoverArt>& cover = run.music->cover;
    return coverRemuxArgs(ffmpegSafePath(files.part), cover ? &*cover : nullptr,
                          cover ? ffmpegSafePath(cover->file) : std::string(), run.music->tags,
                          ffmpegSafePath(files.covered));
}

}  // namespace

std::vector<std::string> runArgs(const Job& job, const JobSoFar& soFar, const Run& run, const RunFiles& files) {
    const std::string input = ffmpegSafePath(job.input);
    switch (run.kind) {
        case RunKind::list: return lookArgs(input);
        // The last argument separates the two frame runs: true asks for a bright keyframe, false
        // accepts the first one.
        case RunKind::frame: return frameArgs(input, files.picture, true);
        case RunKind::darkFrame: return frameArgs(input, files.picture, false);
        case RunKind::ownPicture: return ownPictureArgs(input, *run.cover, files.picture);
        case RunKind::convert: {
            const std::optional<MusicExtras> music = musicInRun(run);
            return job.ffmpegArgsWritingTo(files.part, run.pick, inRun(music));
        }
        case RunKind::split: return splitArgs(splitRequest(job, soFar, run, &files));
        case RunKind::addCover: return addCoverArgs(run, files);
    }
    return {};
}

std::string runCommand(const Job& job, const JobSoFar& soFar, const Run& run) {
    switch (run.kind) {
        case RunKind::list: return commandLine(lookArgs(job.input));
        case RunKind::convert: {
            const std::optional<MusicExtras> music = musicInRun(run);
            return job.shellCommand(run.pick, inRun(music));
        }
        case RunKind::split: return commandLine(splitArgs(splitRequest(job, soFar, run, nullptr)));
        default: return {};
    }
}

std::string pictureExtension(const Run& run) {
    switch (run.kind) {
        case RunKind::frame:
        case RunKind::darkFrame: return ".jpg";
        // Only an mjpeg picture not marked toPng keeps .jpg; mjpeg with toPng set, or any other
        // codec, gives .png. run.cover must be set.
        case RunKind::ownPicture: return run.cover->toPng || run.cover->codec != "mjpeg" ? ".png" : ".jpg";
        default: return {};
    }
}
