#include "job.h"

#include "text.h"

std::vector<std::string> Job::ffmpegArgs() const {
    return {"-hide_banner", "-nostdin", "-y", "-i", ffmpegSafePath(Input), "-vn", "-c:a", "aac",
            "-b:a", Bitrate, "-f", "mp4", ffmpegSafePath(Output)};
}

std::string Job::shellCommand() const {
    std::string line = "ffmpeg";
    // The user reads the paths as planned.
    std::vector<std::string> args = ffmpegArgs();
    args[4] = Input;
    args.back() = Output;
    for (const std::string& arg : args) {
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
