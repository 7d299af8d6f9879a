// The command line: a small option parser (its rules are listed at
// parseCommandLine), and the tool's own option set on top of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Options {
    std::string bitrate = "128k";      // -b, -bitrate
    std::string output;                // -o, -output
    std::string outdir;                // -d, -outdir
    std::optional<std::string> jobs;   // -j, -jobs, as typed; checked by parseJobCount
    bool overwrite = false;            // -y, -overwrite: existing outputs are replaced without asking
    bool skipExisting = false;         // -n, -skip: jobs whose output exists are skipped
    std::optional<std::string> track;  // -a, -track, as typed; checked by parseTrackChoice
    bool copy = false;                 // -c, -copy
    bool music = false;                // -m, -music: cover, title, album and track number
    bool split = false;                // -s, -split: one file per chapter
    std::string ffmpeg;                // -ffmpeg
    bool verbose = false;              // -v, -verbose
    bool noPause = false;              // -no-pause
    bool version = false;              // -version
    bool sendTo = false;               // -sendto (refused where there is no "发送到" menu)
    bool sendToRemove = false;         // -sendto-remove (the same)
    std::vector<std::string> inputs;   // the arguments after the options
};

// The -j value: a whole number from 1 up, white space around it allowed;
// nullopt for anything else. Numbers too large to hold give the largest int.
std::optional<int> parseJobCount(std::string_view text);

enum class ParseOutcome { ok, help, refused };

struct ParsedCommandLine {
    ParseOutcome outcome = ParseOutcome::ok;
    Options values;
};

// Parses the arguments (without the program's own path). Complaints go to
// `write` as one line each; `usage` is called after every complaint and for
// -h / -help. `unknown`, when given, hears the whole argument and the name
// of an option that does not exist, after its complaint and before the usage.
//   - Parsing stops at the first argument that does not begin with "-" or is
//     a single "-"; an argument "--" stops it and is dropped.
//   - One or two dashes; the name runs to the first "=" after its first
//     character. An empty name or one that begins with "-" or "=":
//     "bad flag syntax: %s" (the whole argument).
//   - Unknown name: h and help give the help outcome with no complaint; any
//     other: "flag provided but not defined: -%s".
//   - Booleans: bare sets true; "=value" must be one of 1 t T TRUE true True
//     0 f F FALSE false False, else
//     "invalid boolean value %q for -%s: parse error" (%q as quoteEscaped).
//   - Texts: "=value", or the next argument whatever it is; none left:
//     "flag needs an argument: -%s".
//   - A later occurrence overwrites an earlier one, across both names.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   const std::function<void(std::string_view)>& write,
                                   const std::function<void()>& usage,
                                   const std::function<void(std::string_view, std::string_view)>& unknown = {});

// Whether an argument that was refused as an option is rather a file name:
// it names something that exists, or it ends in a video extension
// ("-dash.mp4").
bool looksLikeFileName(std::string_view argument);

// Whether an argument reads as an option: one or two dashes and a letter,
// and no video extension. A lone "-" does not.
bool looksLikeOption(std::string_view argument);
