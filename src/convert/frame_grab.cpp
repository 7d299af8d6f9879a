#include "convert/frame_grab.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "ffmpeg/ffmpeg_run.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/process.h"

namespace {

// Mean luma above 40 of 255 once the frame is 8-bit: black is 16, and a fade
// from black stays below this for its first tenth or so.
const char* const brightFilter =
    "format=yuv420p,signalstats,metadata=select:key=lavfi.signalstats.YAVG:value=40:function=greater,";
const char* const fitFilter = "scale=w='min(1280,iw)':h='min(1280,ih)':force_original_aspect_ratio=decrease,showinfo";

struct FrameRun {
    bool listed = false;
    bool ended = false;  // the run was stopped once its listing said enough
    std::optional<std::chrono::nanoseconds> at;
    ChildExit exit;
};

// Whether the listing leaves nothing for a frame run to do: the input has a
// picture of its own, or no video.
bool listingSettles(const InputListing& streams) {
    bool video = false;
    for (const VideoStream& stream : streams.videos) {
        if (stream.attachedPicture) return true;
        video = true;
    }
    return !video;
}

FrameRun runFrame(const std::string& ffmpegPath, const std::vector<std::string>& args, GrabbedCover& grabbed,
                  bool listing) {
    FrameRun run;
    auto child = startChild(ffmpegPath, args);
    if (!child) return run;
    InputListing streams;
    ChapterListing details;
    bool judging = listing;
    FollowedChild followed = followChild(*child, [&](std::string_view raw) {
        const std::string_view trimmed = trimSpace(raw);
        if (judging) {
            details.line(raw);
            streams.line(trimmed);
            if (streams.sawInput && !streams.inInput) {
                judging = false;
                run.listed = true;
                if (listingSettles(streams)) {
                    run.ended = true;
                    return Reading::stopChild;
                }
            }
        }
        if (auto at = reportedFrameTime(trimmed); at && !run.at) run.at = *at;
        return Reading::more;
    });
    run.exit = followed.exit;
    if (listing && streams.sawInput) {
        run.listed = true;
        grabbed.streams = std::move(streams);
        grabbed.details = std::move(details);
    }
    return run;
}

bool wroteFrame(const FrameRun& run, const std::string& frameFile) {
    if (!run.exit.success() || !run.at) return false;
    auto info = fileStat(frameFile);
    return info && info->size > 0;
}

}  // namespace

FrameFile::~FrameFile() {
    if (!path.empty()) removeFile(path);
}

void FrameFile::make(std::string_view extension) {
    if (!path.empty()) removeFile(path);
    path.clear();
    if (auto made = createUnique(tempDir(), "sorbelitune-*" + std::string(extension), 0600)) path = made->path;
}

std::vector<std::string> frameArgs(const std::string& input, const std::string& frameFile, bool brightOnly) {
    return {"-hide_banner", "-nostdin",
            "-y",           "-skip_frame",
            "nokey",        "-i",
            input,          "-map",
            "0:V:0?",       "-an",
            "-sn",          "-dn",
            "-vf",          std::string(brightOnly ? brightFilter : "") + fitFilter,
            "-frames:v",    "1",
            "-c:v",         "mjpeg",
            "-q:v",         "3",
            "-f",           "mjpeg",
            frameFile};
}

std::optional<std::chrono::nanoseconds> reportedFrameTime(std::string_view line) {
    if (line.find("Parsed_showinfo") == std::string_view::npos) return std::nullopt;
    constexpr std::string_view label = "pts_time:";
    const std::size_t at = line.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + label.size());
    rest = rest.substr(0, rest.find(' '));
    double seconds = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (error != std::errc() || end == rest.data() || !std::isfinite(seconds) || std::fabs(seconds) > 1e9)
        return std::nullopt;
    return std::chrono::nanoseconds(static_cast<long long>(std::llround(seconds * 1e9)));
}

GrabbedCover grabCover(const std::string& ffmpegPath, const std::string& input, FrameFile& frame, bool asFile) {
    GrabbedCover grabbed;
    frame.make();
    if (frame.path.empty()) {
        grabbed.problem = frameUnreadable;
        return grabbed;
    }
    const std::string& frameFile = frame.path;
    FrameRun run = runFrame(ffmpegPath, frameArgs(input, frameFile, true), grabbed, true);
    grabbed.listed = run.listed;
    if (!run.listed || interrupted()) return grabbed;
    for (const VideoStream& stream : grabbed.streams.videos) {
        if (!stream.attachedPicture) continue;
        CoverArt own;
        own.kind = CoverKind::ownPicture;
        own.stream = stream.index;
        own.toPng = !mp4HoldsPicture(stream.codec);
        own.codec = stream.codec;
        grabbed.cover = asFile ? ownPictureFile(ffmpegPath, input, own, frame, grabbed.problem) : own;
        return grabbed;
    }
    if (run.ended) return grabbed;  // no video
    // A run that ended well without a frame found no bright keyframe: the
    // video is dark throughout, and its first keyframe will do.
    if (run.exit.success() && !run.at) run = runFrame(ffmpegPath, frameArgs(input, frameFile, false), grabbed, false);
    if (interrupted()) return grabbed;
    if (!wroteFrame(run, frameFile)) {
        grabbed.problem = frameUnreadable;
        return grabbed;
    }
    CoverArt taken;
    taken.kind = CoverKind::frame;
    taken.file = frameFile;
    // FFmpeg's times start at the input's start, as the user's player counts.
    taken.at = std::max(*run.at, std::chrono::nanoseconds(0));
    grabbed.cover = taken;
    return grabbed;
}

std::optional<CoverArt> ownPictureFile(const std::string& ffmpegPath, const std::string& input, const CoverArt& own,
                                       FrameFile& file, std::string& problem) {
    const auto extracted = [&]() -> std::optional<CoverArt> {
        file.make(own.toPng || own.codec != "mjpeg" ? ".png" : ".jpg");
        if (file.path.empty()) return std::nullopt;
        auto child = startChild(
            ffmpegPath, {"-hide_banner", "-nostdin", "-y", "-i", input, "-map", "0:" + std::to_string(own.stream),
                         "-c:v", own.toPng ? "png" : "copy", "-frames:v", "1", "-f", "image2", file.path});
        if (!child) return std::nullopt;
        FollowedChild followed = followChild(*child, [](std::string_view) { return Reading::more; });
        auto info = fileStat(file.path);
        if (!followed.exit.success() || !info || info->size == 0) return std::nullopt;
        CoverArt written = own;
        written.file = file.path;
        written.toPng = false;
        return written;
    }();
    if (!extracted) problem = coverLeftOut(own);
    return extracted;
}
