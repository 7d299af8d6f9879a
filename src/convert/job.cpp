/*
 * Assembles the FFmpeg command line of a conversion, both for running and for showing, and checks
 * bit rates. The run and the shown command go through argsWritingTo, so they differ only in their
 * paths: the run gets FFmpeg-safe ones and a temporary target, the user sees the planned names.
 */
#include "convert/job.h"

#include "base/paths.h"
#include "base/text.h"
#include "system/part_file.h"

namespace {

// Input 0 is the video; anything the run takes from further inputs comes
// after it, with its own maps after the sound track's.
// forRun: the paths as FFmpeg is to read them; otherwise as the user reads them.
std::vector<std::string> argsWritingTo(const Job& job, const std::optional<StreamPick>& pick, const MusicExtras* music,
                                       const std::string& target, bool forRun) {
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-y", "-i",
                                  forRun ? ffmpegSafePath(job.input) : job.input};
    const std::optional<CoverArt> cover = music ? music->cover : std::nullopt;
    // FFmpeg applies options to the file named after them, so the cover's input must come before
    // the maps and codecs, which belong to the output.
    if (cover) {
        auto input = coverInputArgs(*cover, forRun ? ffmpegSafePath(cover->file) : cover->file);
        args.insert(args.end(), input.begin(), input.end());
    }
    // An explicit -map turns off FFmpeg's automatic stream choice, so ffmpegChooses must add none.
    if (pick && !pick->ffmpegChooses) args.insert(args.end(), {"-map", "0:a:" + std::to_string(pick->track)});
    if (cover) {
        auto maps = coverOutputArgs(*cover);
        args.insert(args.end(), maps.begin(), maps.end());
    } else {
        args.push_back("-vn");
    }
    if (pick && pick->copy) {
        args.insert(args.end(), {"-c:a", "copy"});
    } else {
        args.insert(args.end(), {"-c:a", "aac", "-b:a", job.bitrate});
        // Only an encoded track can change its channel count, so a copy ignores downmix.
        if (pick && pick->downmix) args.insert(args.end(), {"-ac", "2"});
    }
    if (music) {
        for (const auto& [name, value] : music->tags) args.insert(args.end(), {"-metadata", name + "=" + value});
    }
    // The format is named because a temporary target such as a .part has no extension FFmpeg could
    // tell it from.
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

std::vector<std::string> Job::ffmpegArgsWritingTo(const std::string& temporary, const std::optional<StreamPick>& pick,
                                                  const MusicExtras* extras) const {
    // Only the run's target is made safe here, since argsWritingTo uses target exactly as given
    // and shellCommand passes the plain output.
    return argsWritingTo(*this, pick, extras, ffmpegSafePath(temporary), true);
}

std::string Job::shownName() const { return label.empty() ? baseName(input) : label; }

std::string Job::shellCommand(const std::optional<StreamPick>& pick, const MusicExtras* extras) const {
    // The user reads the paths as planned, and the output's own name: the
    // .part is the tool's business.
    return commandLine(argsWritingTo(*this, pick, extras, output, false));
}

std::optional<std::string> normalizeBitrate(std::string_view text) {
    std::string_view value = trimSpace(text);
    std::size_t digits = 0;
    while (digits < value.size() && isASCIIDigit(value[digits])) ++digits;
    // " 128K " has three digits and becomes "128k"; "5" is too short, and "128kb" fails on its
    // unit below. The digits themselves stay as typed, leading zeros included.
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
        // Leaving at 8000 also keeps a long digit string from overflowing value, which never
        // passes 79999. "96" reaches the end and gives true, while "128000" stops at 12800.
        if (value >= 8000) return false;
    }
    return true;
}
