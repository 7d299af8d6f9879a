#include "batch/job.h"

#include "base/paths.h"
#include "base/text.h"
#include "system/part_file.h"

namespace {

std::vector<std::string> argsWritingTo(const std::string& input, const Job& job, const std::string& target) {
    return {"-hide_banner", "-nostdin", "-y",        "-i", input, "-vn", "-c:a",
            "aac",          "-b:a",     job.Bitrate, "-f", "mp4", target};
}

}  // namespace

std::vector<std::string> Job::ffmpegArgs() const { return ffmpegArgsWritingTo(partPath(Output)); }

std::vector<std::string> Job::ffmpegArgsWritingTo(const std::string& temporary) const {
    return argsWritingTo(ffmpegSafePath(Input), *this, ffmpegSafePath(temporary));
}

std::string Job::shownName() const { return Label.empty() ? baseName(Input) : Label; }

std::string Job::shellCommand() const {
    std::string line = "ffmpeg";
    // The user reads the paths as planned, and the output's own name: the
    // .part is the tool's business.
    for (const std::string& arg : argsWritingTo(Input, *this, Output)) {
        line += ' ';
        if (arg.find_first_of(" \t") != std::string::npos) {
            line += '"' + arg + '"';
        } else {
            line += arg;
        }
    }
    return line;
}

std::optional<std::string> normalizeBitrate(std::string_view text) {
    std::string_view value = trimSpace(text);
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    if (digits < 2 || digits > 7) return std::nullopt;
    std::string_view unit = value.substr(digits);
    if (!unit.empty() && unit != "k" && unit != "K") return std::nullopt;
    std::string normal(value.substr(0, digits));
    if (!unit.empty()) normal += 'k';
    return normal;
}
