/*
 * Builds FFmpeg argument lists that take one picture from a video, and owns the temporary file a
 * frame goes to. frameArgs ends its filters with showinfo, and reportedFrameTime parses the line
 * that filter prints, so the two must change together.
 */
#include "convert/frame_grab.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "system/fs.h"

namespace {

// Mean luma above 40 of 255 once the frame is 8-bit: black is 16, and a fade
// from black stays below this for its first tenth or so.
const char* const brightFilter =
    "format=yuv420p,signalstats,metadata=select:key=lavfi.signalstats.YAVG:value=40:function=greater,";
// The quotes keep the commas inside min() from ending the filter, and min() prevents enlarging:
// 1920x1080 gets a 1280x1080 box and comes out as 1280x720.
const char* const fitFilter = "scale=w='min(1280,iw)':h='min(1280,ih)':force_original_aspect_ratio=decrease,showinfo";

}  // namespace

FrameFile::~FrameFile() {
    if (!path.empty()) removeFile(path);
}

void FrameFile::make(std::string_view extension) {
    if (!path.empty()) removeFile(path);
    // Cleared before the creation, so that a failure leaves path empty and the destructor does not
    // remove the old name again.
    path.clear();
    if (auto made = createUnique(tempDir(), "sorbelitune-*" + std::string(extension), 0600)) path = made->path;
}

// -y is needed because FrameFile::make has already created the file. The ? lets the mapping pass
// when no such video stream exists.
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
    // from_chars also accepts inf and nan. The bound keeps the product within 1e18, which fits a
    // 64-bit count; "18" gives 18000000000.
    if (error != std::errc() || end == rest.data() || !std::isfinite(seconds) || std::fabs(seconds) > 1e9)
        return std::nullopt;
    return std::chrono::nanoseconds(static_cast<long long>(std::llround(seconds * 1e9)));
}

std::vector<std::string> ownPictureArgs(const std::string& input, const CoverArt& own, const std::string& file) {
    return {"-hide_banner",
            "-nostdin",
            "-y",
            "-i",
            input,
            "-map",
            "0:" + std::to_string(own.stream),
            "-c:v",
            own.toPng ? "png" : "copy",
            "-frames:v",
            "1",
            "-f",
            "image2",
            file};
}
