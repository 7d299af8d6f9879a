/*
 * Builds the FFmpeg arguments and the values that go into them. One helper lays out the list for a
 * given target, so the command that runs and the one shown differ only in that target. The naming
 * functions cut a name by the length of its extension and append at the cut.
 */
#include "job.h"

#include "part_file.h"
#include "text.h"

namespace {

std::vector<std::string> argsWritingTo(const Job& job, const std::string& target) {
    return {"-hide_banner", "-nostdin", "-y", "-i", job.Input, "-vn", "-c:a", "aac",
            "-b:a", job.Bitrate, "-f", "mp4", target};
}

}  // namespace

std::vector<std::string> Job::ffmpegArgs() const { return argsWritingTo(*this, partPath(Output)); }

std::string Job::shellCommand() const {
    std::string line = "ffmpeg";
    // The user reads the output's own name; the .part is the tool's business.
    for (const std::string& arg : argsWritingTo(*this, Output)) {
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
    // "128K" counts three digits; "8k" has too few and is refused, as is text that does not start
    // with a digit.
    if (digits < 2 || digits > 7) return std::nullopt;
    std::string_view unit = value.substr(digits);
    // The whole remainder must be the unit, so "128kb" and "128 k" are refused.
    if (!unit.empty() && unit != "k" && unit != "K") return std::nullopt;
    std::string normal(value.substr(0, digits));
    // "128K" and "128k" both end as "128k"; a plain "128000" stays without a unit.
    if (!unit.empty()) normal += 'k';
    return normal;
}

bool isM4AName(std::string_view path, pathStyle style) {
    return equalFold(extension(trimSpace(path), style), ".m4a");
}

std::string deriveOutput(std::string_view input, std::string_view outdir, pathStyle style) {
    const std::string base = baseName(input, style);
    std::string stem = base.substr(0, base.size() - extension(base, style).size());
    if (stem.empty()) stem = base;  // ".mp4" keeps its whole name
    const std::string name = stem + ".m4a";
    if (!outdir.empty()) return joinPath(outdir, name, style);
    return joinPath(dirName(input, style), name, style);
}

std::string withConvertedSuffix(std::string_view output, pathStyle style) {
    const std::string ext = extension(output, style);
    // "a.m4a" is cut to "a" and becomes "a_converted.m4a".
    std::string named(output.substr(0, output.size() - ext.size()));
    return named + "_converted" + ext;
}
