/*
 * Builds the FFmpeg arguments for one job and checks bit rate text. The real run and the command
 * shown to the user share argsWritingTo, so they differ only in their paths. normalizeBitrate
 * accepts numbers with or without a unit, and bitrateMissingK picks out bare numbers that are too
 * small to be plain bits per second.
 */
#include "batch/job.h"

#include "base/paths.h"
#include "base/text.h"
#include "system/part_file.h"

namespace {

// Input 0 is the video; anything the run takes from further inputs comes
// after it, with its own maps after the sound track's.
std::vector<std::string> argsWritingTo(const std::string& input, const Job& job, const std::optional<StreamPick>& pick,
                                       const std::string& target) {
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-y", "-i", input};
    // Without a pick there is no -map, and FFmpeg chooses the sound stream itself. The index
    // counts sound streams from 0, so track 1 gives "0:a:1", the second one.
    if (pick) args.insert(args.end(), {"-map", "0:a:" + std::to_string(pick->track)});
    if (pick && pick->copy) {
        args.insert(args.end(), {"-vn", "-c:a", "copy"});
    } else {
        args.insert(args.end(), {"-vn", "-c:a", "aac", "-b:a", job.bitrate});
    }
    // The format is named because a target ending in .part does not tell FFmpeg which container to
    // write. The target stays last, as output options apply to the file that follows them.
    args.insert(args.end(), {"-f", "mp4", target});
    return args;
}

}  // namespace

std::string commandLine(const std::vector<std::string>& args) {
    std::string line = "ffmpeg";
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

std::vector<std::string> Job::ffmpegArgs(const std::optional<StreamPick>& pick) const {
    return ffmpegArgsWritingTo(partPath(output), pick);
}

std::vector<std::string> Job::ffmpegArgsWritingTo(const std::string& temporary,
                                                  const std::optional<StreamPick>& pick) const {
    return argsWritingTo(ffmpegSafePath(input), *this, pick, ffmpegSafePath(temporary));
}

std::string Job::shownName() const { return label.empty() ? baseName(input) : label; }

std::string Job::shellCommand(const std::optional<StreamPick>& pick) const {
    // The user reads the paths as planned, and the output's own name: the
    // .part is the tool's business.
    return commandLine(argsWritingTo(input, *this, pick, output));
}

std::optional<std::string> normalizeBitrate(std::string_view text) {
    std::string_view value = trimSpace(text);
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    // Too few or too many digits are refused, so "8k" fails and "128K" becomes "128k". The unit
    // must follow at once: "128 k" fails.
    if (digits < 2 || digits > 7) return std::nullopt;
    std::string_view unit = value.substr(digits);
    if (!unit.empty() && unit != "k" && unit != "K") return std::nullopt;
    std::string normal(value.substr(0, digits));
    if (!unit.empty()) normal += 'k';
    return normal;
}

bool bitrateMissingK(std::string_view bitrate) {
    if (bitrate.empty() || bitrate.find_first_not_of("0123456789") != std::string_view::npos) return false;
    long value = 0;
    for (char digit : bitrate) {
        value = value * 10 + (digit - '0');
        // Stopping here also prevents overflow, however long the text is: "128000" ends at 12800,
        // while "128" runs through and gives true.
        if (value >= 8000) return false;
    }
    return true;
}
