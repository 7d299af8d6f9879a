// The command line: arbitrary argument vectors through the option parser,
// the bit-rate check and the job planning, with the inputs looked up in a
// scratch folder that holds a few videos, a folder and links.
//
// Input: one control byte (bit 0: the entries came from the file dialog),
// then the arguments, separated by NUL bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "batch/options.h"
#include "batch/plan.h"
#include "convert/job.h"
#include "fuzz_support.h"
#include "system/fs.h"
#include "system/part_file.h"

namespace {

constexpr std::size_t maxArguments = 24;

// An independent reading of the parsing rules: the outcome, the complaint
// line, and the values.
struct ExpectedParse {
    ParseOutcome outcome = ParseOutcome::ok;
    std::string complaint;
    Options values;
};

// Walks the arguments once, with i always at the next unread one. A repeated flag overwrites its
// earlier value, so the last one wins.
ExpectedParse referenceParse(const std::vector<std::string>& args) {
    ExpectedParse r;
    std::size_t i = 0;
    auto refuse = [&r](std::string complaint) {
        r.outcome = ParseOutcome::refused;
        // The line break belongs to the complaint, since the entry point compares the collected
        // text byte for byte.
        r.complaint = std::move(complaint) + "\n";
        return r;
    };
    while (i < args.size()) {
        const std::string& arg = args[i];
        // The first argument that is no flag ends the flags, and so does a lone "-" or an empty
        // one. In "-y a.mov -n" the inputs are therefore a.mov and -n.
        if (arg.size() < 2 || arg[0] != '-') break;
        if (arg == "--") {
            // The "--" itself is dropped, and all that follows is input even with a leading dash.
            ++i;
            break;
        }
        // One dash or two make no difference: -bitrate and --bitrate are the same flag, and so are
        // -b and --b.
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        if (name.empty() || name[0] == '-' || name[0] == '=') return refuse("bad flag syntax: " + arg);
        ++i;
        std::optional<std::string> value;
        // Only the first equals sign splits: "-o=a=b" sets the output to "a=b". "-o=" carries an
        // empty value, which still counts as one, so the next argument is not consumed.
        if (std::size_t eq = name.find('=', 1); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // A known flag other than help sets exactly one of these two pointers, and that decides
        // below whether a value is required.
        bool* flag = nullptr;
        std::string* text = nullptr;
        if (name == "b" || name == "bitrate")
            text = &r.values.bitrate;
        else if (name == "o" || name == "output")
            text = &r.values.output;
        else if (name == "d" || name == "outdir")
            text = &r.values.outdir;
        else if (name == "ffmpeg")
            text = &r.values.ffmpeg;
        else if (name == "j" || name == "jobs")
            text = &r.values.jobs.emplace();
        else if (name == "a" || name == "track")
            text = &r.values.track.emplace();
        else if (name == "y" || name == "overwrite")
            flag = &r.values.overwrite;
        else if (name == "n" || name == "skip")
            flag = &r.values.skipExisting;
        else if (name == "c" || name == "copy")
            flag = &r.values.copy;
        else if (name == "m" || name == "music")
            flag = &r.values.music;
        else if (name == "s" || name == "split")
            flag = &r.values.split;
        else if (name == "v" || name == "verbose")
            flag = &r.values.verbose;
        else if (name == "no-pause")
            flag = &r.values.noPause;
        else if (name == "version")
            flag = &r.values.version;
        else if (name == "sendto")
            flag = &r.values.sendTo;
        else if (name == "sendto-remove")
            flag = &r.values.sendToRemove;
        else if (name == "h" || name == "help") {
            // Help ends the parse at once with no complaint; later arguments, even malformed ones,
            // are not looked at.
            r.outcome = ParseOutcome::help;
            return r;
        } else {
            return refuse("flag provided but not defined: -" + name);
        }
        if (flag) {
            // A switch takes a value only through an equals sign: "-y false" turns overwrite on
            // and leaves "false" as the first input, while "-y=false" turns it off.
            if (!value) {
                *flag = true;
            } else if (*value == "1" || *value == "t" || *value == "T" || *value == "TRUE" || *value == "true" ||
                       *value == "True") {
                *flag = true;
            } else if (*value == "0" || *value == "f" || *value == "F" || *value == "FALSE" || *value == "false" ||
                       *value == "False") {
                *flag = false;
            } else {
                return refuse("invalid boolean value " + quoteEscaped(*value) + " for -" + name + ": parse error");
            }
            continue;
        }
        if (!value) {
            // i already stands past the flag. The next argument is taken whatever it looks like,
            // so "-o -y" sets the output to "-y".
            if (i == args.size()) return refuse("flag needs an argument: -" + name);
            value = args[i++];
        }
        *text = *value;
    }
    r.values.inputs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return r;
}

// Compares field by field, so a field added to Options goes unchecked until it is added here as
// well.
bool sameValues(const Options& a, const Options& b) {
    return a.bitrate == b.bitrate && a.output == b.output && a.outdir == b.outdir && a.ffmpeg == b.ffmpeg &&
           a.verbose == b.verbose && a.noPause == b.noPause && a.version == b.version && a.inputs == b.inputs &&
           a.jobs == b.jobs && a.track == b.track && a.overwrite == b.overwrite && a.skipExisting == b.skipExisting &&
           a.copy == b.copy && a.music == b.music && a.split == b.split && a.sendTo == b.sendTo &&
           a.sendToRemove == b.sendToRemove;
}

void makeScratchInputs() {
    const std::string& dir = fuzz::scratchFolder();
    // a.m4a and a_converted.m4a exist beside a.mov, so both the plain output name and the suffixed
    // one are already taken. c.m4a and C.M4A differ only in case.
    for (const char* name : {"a.mov", "b.mp4", "c.m4a", "C.M4A", "a.m4a", "a_converted.m4a", "sp ace.mov", "中文.mov",
                             ".mp4", "clip", "d/x.mov", "d/y.m4a"}) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        fuzz::writeFile(dir + "/" + name, "video");
    }
    std::filesystem::create_directories(dir + "/folder.mov");
    // The targets are relative to the folder holding the links. missing.mov is not created, so
    // dangling.mov leads nowhere. These calls throw if the link exists already, so this can run
    // only once per folder.
    std::filesystem::create_symlink("a.mov", dir + "/link.mov");
    std::filesystem::create_symlink("missing.mov", dir + "/dangling.mov");
    ::mkfifo((dir + "/pipe.mov").c_str(), 0600);
    // From any other working directory the relative arguments would miss the files made above.
    if (::chdir(dir.c_str()) != 0) std::abort();
}

// A refused value passes unchecked. An accepted one must be the typed text without its outer
// blanks and with a final K made small: " 192K " becomes "192k".
void checkBitrate(const std::string& typed) {
    std::optional<std::string> normal = normalizeBitrate(typed);
    if (!normal) return;
    std::string_view trimmed = trimSpace(typed);
    FUZZ_CHECK(normal->size() >= 2 && normal->size() <= 8);
    std::string expected(trimmed);
    if (!expected.empty() && expected.back() == 'K') expected.back() = 'k';
    FUZZ_CHECK(*normal == expected);
    for (std::size_t i = 0; i < normal->size(); ++i) {
        char c = (*normal)[i];
        // Digits throughout, with k allowed only as the last character.
        FUZZ_CHECK((c >= '0' && c <= '9') || (c == 'k' && i + 1 == normal->size()));
    }
}

// The Windows path rules count the element after a device prefix
// (\\.\, \\?\, \??\) or a UNC server as part of the volume, so a name joined
// right after one is no element of its own; no video file is named so.
bool startsInDeviceOrUNC(std::string_view path) {
    return path.size() >= 2 && isSeparator(path[0], PathStyle::windows) &&
           (isSeparator(path[1], PathStyle::windows) || path[1] == '?');
}

void checkDerived(const std::string& entry, const std::string& outdir) {
    // The style is a parameter, so both sets of path rules are tested on one system.
    for (PathStyle style : {PathStyle::posix, PathStyle::windows}) {
        if (style == PathStyle::windows && (startsInDeviceOrUNC(entry) || startsInDeviceOrUNC(outdir))) continue;
        std::string output = deriveOutput(entry, outdir, style);
        FUZZ_CHECK(extension(output, style) == ".m4a");
        std::string renamed = withConvertedSuffix(output, style);
        FUZZ_CHECK(extension(renamed, style) == ".m4a");
        // The ten extra bytes are the length of "_converted", which goes in before the extension.
        FUZZ_CHECK(renamed.size() == output.size() + 10);
    }
}

// The plan's messages are not what is checked here.
struct SilentReporter final : Reporter {
    void line(Tone, std::string_view) override {}
    bool canAsk() const override { return false; }
    std::string ask(std::string_view) override { return {}; }
    void pauseBeforeExit() override {}
};

void checkPlan(const std::vector<std::string>& entries, const Options& opts, const std::string& bitrate,
               bool fromDialog) {
    SilentReporter silent;
    const auto outcome = planJobs(entries, opts, bitrate, fromDialog, silent);
    // One -o name fits exactly one entry, so an empty list is refused as well.
    if (!opts.output.empty() && entries.size() != 1) {
        FUZZ_CHECK(!outcome && outcome.error() == ExitCode::refused);
        return;
    }
    // -o naming a folder is refused before any input is looked at.
    if (!opts.output.empty() && namesFolder(opts.output)) {
        FUZZ_CHECK(!outcome && outcome.error() == ExitCode::refused);
        return;
    }
    // Past those two refusals a plan must come back even if no entry is usable; bad entries show
    // up in failures.
    FUZZ_CHECK(outcome.has_value());
    const Plan& planned = *outcome;
    FUZZ_CHECK(planned.failures >= 0);
    // The sum may fall short of the entries: a.mov given twice yields one job at most.
    FUZZ_CHECK(planned.jobs.size() + static_cast<std::size_t>(planned.failures) <= entries.size());

    std::vector<std::string> cleaned;
    // Jobs carry the cleaned form of an entry, so the raw arguments would not match.
    for (const std::string& entry : entries) cleaned.push_back(cleanEntry(entry));
    for (std::size_t i = 0; i < planned.jobs.size(); ++i) {
        const Job& job = planned.jobs[i];
        FUZZ_CHECK(!job.input.empty() && !job.output.empty());
        FUZZ_CHECK(job.bitrate == bitrate);
        FUZZ_CHECK(std::find(cleaned.begin(), cleaned.end(), job.input) != cleaned.end());
        auto info = fileStat(job.input);
        FUZZ_CHECK(info && !info->isDir);
        // No job writes over a file the batch reads or another job writes.
        for (const Job& other : planned.jobs) FUZZ_CHECK(!samePath(job.output, other.input));
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(!samePath(job.output, planned.jobs[j].output));
        // Each file once.
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(!sameExistingFile(job.input, planned.jobs[j].input));

        std::vector<std::string> args = job.ffmpegArgs();
        // The positions are fixed: input at 4, bit rate at 9 and the part file, not the final
        // output, last at 12. A change to the argument list in ffmpegArgs has to be carried over
        // here.
        FUZZ_CHECK(args.size() == 13 && args[4] == ffmpegSafePath(job.input) && args[9] == bitrate &&
                   args[12] == ffmpegSafePath(partPath(job.output)));
        // FFmpeg would read a leading dash as an option, so an input such as "-x.mov" must reach
        // it in another form.
        FUZZ_CHECK(!args[4].starts_with('-') && !args[12].starts_with('-'));
        FUZZ_CHECK(job.shellCommand().starts_with("ffmpeg -hide_banner -nostdin -y -i "));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceConsole();
    makeScratchInputs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool fromDialog = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> args;
    // Empty arguments between two NULs are kept, but a final NUL adds none: "-y", NUL, NUL,
    // "a.mov", NUL gives "-y", "" and "a.mov". Whatever follows the 24th argument is dropped.
    while (!rest.empty() && args.size() < maxArguments) {
        std::size_t nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    }

    std::string complaints;
    int usageCalls = 0;
    ParsedCommandLine parsed = parseCommandLine(
        args, [&complaints](std::string_view text) { complaints += text; }, [&usageCalls] { ++usageCalls; });
    ExpectedParse expected = referenceParse(args);
    FUZZ_CHECK(parsed.outcome == expected.outcome);
    FUZZ_CHECK(complaints == expected.complaint);
    // Help and a refusal each show the usage exactly once.
    FUZZ_CHECK(usageCalls == (parsed.outcome == ParseOutcome::ok ? 0 : 1));
    // A refused parse may leave its values half filled, so they are compared only after success.
    if (parsed.outcome != ParseOutcome::ok) return 0;
    FUZZ_CHECK(sameValues(parsed.values, expected.values));

    const Options& opts = parsed.values;
    checkBitrate(opts.bitrate);
    for (const std::string& input : opts.inputs) checkDerived(input, opts.outdir);
    // An unusable bit rate is replaced by 128k, so the inputs still get planned.
    checkPlan(opts.inputs, opts, normalizeBitrate(opts.bitrate).value_or("128k"), fromDialog);
    return 0;
}
