/*
 * Checks how the command line becomes an Options value and how single arguments are judged. A
 * table of argument lists runs through parseCommandLine, with callbacks that write complaints,
 * words about unknown options and the usage into one list, so that their order is checked along
 * with the outcome and the values. Further tests cover the defaults, the options for the "发送到"
 * menu, the guess whether an argument is an option or a file name, and the reading of the job
 * count. The parser keeps the job count as text; parseJobCount is tested apart from it.
 */
#include "batch/options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// One row of the table: the arguments go in, the other three members are what must come out. Rows
// for help and refusals leave expected empty, since it is not looked at for them.
struct ParseCase {
    std::vector<std::string> args;
    ParseOutcome outcome;
    // What the parser printed, in order: complaint lines and "<usage>".
    std::vector<std::string> printed;
    Options expected;  // compared only when the outcome is ok
};

// Starts from default Options and lets the row change them, so a row names just the values that
// differ. A changed default therefore reaches these rows by itself; DefaultsAreTheDocumentedOnes
// is where the default values are pinned.
Options with(auto change) {
    Options values;
    change(values);
    return values;
}

// Must stay above parseCases, which copies it while being built: globals of one source file are
// initialized in the order they are written.
const std::vector<std::string> justUsage = {"<usage>"};

// A refusal prints two pieces: the complaint with its line break in the same piece, then the
// usage. The texts in the table are thus given without the line break.
std::vector<std::string> complaint(const std::string& line) { return {line + "\n", "<usage>"}; }

// Each group pins one rule. One dash or two make no difference, a long and a short name set the
// same value, and the last one given wins: "-b 96k -bitrate 192k" leaves 192k. Only the first "="
// separates name and value, so "-b=x=y" gives "x=y". Help ends the parsing at once: the unknown
// "-x" after "--help" draws no complaint, and "-help=no" still means help. Complaints name the
// option with a single dash, however it was typed.
const std::vector<ParseCase> parseCases = {
    // Where the options end.
    {{}, ParseOutcome::ok, {}, Options{}},
    {{"a.mov", "-o", "x.m4a"}, ParseOutcome::ok, {}, with([](Options& o) {
         // The first argument that is no option ends the options, so the "-o" behind it is an
         // input and output stays empty.
         o.inputs = {"a.mov", "-o", "x.m4a"};
     })},
    {{"--", "-b", "x"}, ParseOutcome::ok, {}, with([](Options& o) {
         // The "--" ends the options and is dropped itself, which is how a file named "-b" can be
         // given.
         o.inputs = {"-b", "x"};
     })},
    {{"-v", "--", "--"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.verbose = true;
         // Only the first "--" is dropped; the second comes after the end of the options and stays
         // as an input.
         o.inputs = {"--"};
     })},
    {{"-", "-b"}, ParseOutcome::ok, {}, with([](Options& o) {
         // A lone dash counts as an input, and like any input it ends the options: "-b" is not
         // read as one.
         o.inputs = {"-", "-b"};
     })},
    {{"", "-v"}, ParseOutcome::ok, {}, with([](Options& o) {
         // An empty argument is kept as an input and ends the options too, so verbose stays false.
         o.inputs = {"", "-v"};
     })},
    // Text options.
    {{"-b", "192k", "a.mov"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.bitrate = "192k";
         o.inputs = {"a.mov"};
     })},
    {{"--b=192k"}, ParseOutcome::ok, {}, with([](Options& o) { o.bitrate = "192k"; })},
    {{"-b=x=y"}, ParseOutcome::ok, {}, with([](Options& o) { o.bitrate = "x=y"; })},
    {{"-o", "x.m4a", "-o="}, ParseOutcome::ok, {}, Options{}},
    {{"-b", "96k", "-bitrate", "192k"}, ParseOutcome::ok, {}, with([](Options& o) { o.bitrate = "192k"; })},
    {{"-output", "a", "--o", "b"}, ParseOutcome::ok, {}, with([](Options& o) { o.output = "b"; })},
    {{"-o", "-x"}, ParseOutcome::ok, {}, with([](Options& o) { o.output = "-x"; })},
    {{"-d", "--", "a.mov"}, ParseOutcome::ok, {}, with([](Options& o) {
         // A text option takes the next argument whatever it looks like. Here "--" becomes the
         // folder and no longer ends the options; a.mov is an input because it has no dash.
         o.outdir = "--";
         o.inputs = {"a.mov"};
     })},
    {{"-outdir", "out", "-ffmpeg", "C:\\ff\\ffmpeg.exe", "a.mov", "b.m4a"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.outdir = "out";
         o.ffmpeg = "C:\\ff\\ffmpeg.exe";
         o.inputs = {"a.mov", "b.m4a"};
     })},
    {{"-version", "-b", "xyz"}, ParseOutcome::ok, {}, with([](Options& o) {
         // Asking for the version does not stop the parsing, and the bitrate is stored without a
         // check of its form.
         o.version = true;
         o.bitrate = "xyz";
     })},
    // The job count is kept as typed, absent unless given; the run checks it.
    {{"-j", "2", "a.mov"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.jobs = "2";
         o.inputs = {"a.mov"};
     })},
    {{"-jobs=0"}, ParseOutcome::ok, {}, with([](Options& o) { o.jobs = "0"; })},
    {{"-j", "-1"}, ParseOutcome::ok, {}, with([](Options& o) { o.jobs = "-1"; })},
    {{"-j", "4", "--jobs", "x"}, ParseOutcome::ok, {}, with([](Options& o) { o.jobs = "x"; })},
    {{"-j="}, ParseOutcome::ok, {}, with([](Options& o) { o.jobs = ""; })},
    // The track is a text checked later, the copy a boolean; both absent by default.
    {{"-a", "2", "-c", "a.mkv"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.track = "2";
         o.copy = true;
         o.inputs = {"a.mkv"};
     })},
    {{"-track=jpn,chi", "--copy=false"}, ParseOutcome::ok, {}, with([](Options& o) { o.track = "jpn,chi"; })},
    {{"-a", "x", "-track", "-c"}, ParseOutcome::ok, {}, with([](Options& o) { o.track = "-c"; })},
    {{"-copy", "-c=0", "-copy=1"}, ParseOutcome::ok, {}, with([](Options& o) { o.copy = true; })},
    // Booleans.
    {{"-v", "false"}, ParseOutcome::ok, {}, with([](Options& o) {
         // A boolean takes a value only after "=". The separate "false" is therefore the first
         // input, and verbose is true.
         o.verbose = true;
         o.inputs = {"false"};
     })},
    {{"-verbose", "-no-pause", "--version"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v=1", "-no-pause=t", "-version=TRUE"}, ParseOutcome::ok, {}, with([](Options& o) {
         // These two rows and the two after them go through the accepted spellings: 1, t, T, true,
         // True, TRUE and 0, f, F, false, False, FALSE. The rows that switch off set each option
         // first, so that they prove a change and not just the default.
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v=T", "-no-pause=true", "-version=True"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v", "-v=0", "-no-pause", "-no-pause=f", "-version", "-version=F"}, ParseOutcome::ok, {}, Options{}},
    {{"-v", "-verbose=FALSE", "-no-pause", "-no-pause=false", "-version", "-version=False"},
     ParseOutcome::ok,
     {},
     Options{}},
    // Help.
    {{"-h"}, ParseOutcome::help, justUsage, {}},
    {{"--help", "-x"}, ParseOutcome::help, justUsage, {}},
    {{"-b", "96k", "-help=no"}, ParseOutcome::help, justUsage, {}},
    // Refusals.
    {{"-x"}, ParseOutcome::refused, complaint("flag provided but not defined: -x"), {}},
    {{"--x=1", "a.mov"}, ParseOutcome::refused, complaint("flag provided but not defined: -x"), {}},
    {{"-H"}, ParseOutcome::refused, complaint("flag provided but not defined: -H"), {}},
    {{"-o"}, ParseOutcome::refused, complaint("flag needs an argument: -o"), {}},
    {{"-o", "x.m4a", "-ffmpeg"}, ParseOutcome::refused, complaint("flag needs an argument: -ffmpeg"), {}},
    {{"-j"}, ParseOutcome::refused, complaint("flag needs an argument: -j"), {}},
    {{"-track"}, ParseOutcome::refused, complaint("flag needs an argument: -track"), {}},
    {{"-c=yes"}, ParseOutcome::refused, complaint("invalid boolean value \"yes\" for -c: parse error"), {}},
    {{"-v=yes"}, ParseOutcome::refused, complaint("invalid boolean value \"yes\" for -v: parse error"), {}},
    {{"-no-pause="}, ParseOutcome::refused, complaint("invalid boolean value \"\" for -no-pause: parse error"), {}},
    {{"-verbose=a\"b\\"},
     ParseOutcome::refused,
     complaint("invalid boolean value \"a\\\"b\\\\\" for -verbose: parse error"),
     {}},
    {{"---x"}, ParseOutcome::refused, complaint("bad flag syntax: ---x"), {}},
    {{"-=x"}, ParseOutcome::refused, complaint("bad flag syntax: -=x"), {}},
    {{"--=", "a"}, ParseOutcome::refused, complaint("bad flag syntax: --="), {}},
};

// Runs each row and compares the values field by field, so a failure shows which one differs. A
// new member of Options needs its own line here, or the table will not notice when it is wrong.
TEST(ParseCommandLine, FollowsTheFlagRules) {
    for (const ParseCase& c : parseCases) {
        std::string label;
        // The brackets keep the borders between arguments visible, and an empty argument shows up
        // as "[]".
        for (const std::string& a : c.args) label += "[" + a + "]";
        std::vector<std::string> printed;
        // Both callbacks append to the same list, so a usage printed before its complaint fails
        // the comparison.
        ParsedCommandLine parsed = parseCommandLine(
            c.args, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); });
        EXPECT_EQ(parsed.outcome, c.outcome) << label;
        EXPECT_EQ(printed, c.printed) << label;
        // After help or a refusal the values are left unchecked; no row promises anything about
        // them.
        if (c.outcome != ParseOutcome::ok) continue;
        const Options& got = parsed.values;
        EXPECT_EQ(got.bitrate, c.expected.bitrate) << label;
        EXPECT_EQ(got.output, c.expected.output) << label;
        EXPECT_EQ(got.outdir, c.expected.outdir) << label;
        EXPECT_EQ(got.ffmpeg, c.expected.ffmpeg) << label;
        EXPECT_EQ(got.verbose, c.expected.verbose) << label;
        EXPECT_EQ(got.noPause, c.expected.noPause) << label;
        EXPECT_EQ(got.version, c.expected.version) << label;
        // An absent count and an empty one are different here: "-j=" must give an empty text, not
        // an absent value.
        EXPECT_EQ(got.jobs, c.expected.jobs) << label;
        EXPECT_EQ(got.track, c.expected.track) << label;
        EXPECT_EQ(got.copy, c.expected.copy) << label;
        EXPECT_EQ(got.inputs, c.expected.inputs) << label;
    }
}

// Known on every system, so that one without the "发送到" menu can say so
// instead of calling them unknown.
TEST(ParseCommandLine, SendToOptionsAreKnownEverywhere) {
    for (const std::string name : {"sendto", "sendto-remove"}) {
        std::vector<std::string> printed;
        ParsedCommandLine parsed = parseCommandLine(
            {"-" + name, "a.mov"}, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); });
        EXPECT_EQ(parsed.outcome, ParseOutcome::ok) << name;
        EXPECT_TRUE(printed.empty()) << name;
        // Each of the two names must set its own flag and leave the other one off, so mixing them
        // up fails either way.
        EXPECT_EQ(parsed.values.sendTo, name == "sendto");
        EXPECT_EQ(parsed.values.sendToRemove, name == "sendto-remove");
    }
}

// The tool's own words about an unknown option come between the parser's
// complaint and the usage, and only for an unknown option.
TEST(ParseCommandLine, AnUnknownOptionIsHeardBeforeTheUsage) {
    struct UnknownCase {
        std::vector<std::string> args;
        std::vector<std::string> printed;
    };
    // The markers show what the callback receives: the argument as typed, then the bare name
    // without dashes and value. "--dash.mp4=1" therefore gives "<--dash.mp4=1|dash.mp4>". A
    // missing value, bad syntax and help must not reach the callback.
    const std::vector<UnknownCase> cases = {
        {{"-x", "a.mov"}, {"flag provided but not defined: -x\n", "<-x|x>", "<usage>"}},
        {{"--dash.mp4=1"}, {"flag provided but not defined: -dash.mp4\n", "<--dash.mp4=1|dash.mp4>", "<usage>"}},
        {{"-o"}, {"flag needs an argument: -o\n", "<usage>"}},
        {{"---x"}, {"bad flag syntax: ---x\n", "<usage>"}},
        {{"-h"}, {"<usage>"}},
    };
    for (const UnknownCase& c : cases) {
        std::vector<std::string> printed;
        // The fourth callback may be left out, as the other tests do. The result is ignored
        // because only the order of the output matters here.
        parseCommandLine(
            c.args, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); },
            [&](std::string_view argument, std::string_view name) {
                printed.push_back("<" + std::string(argument) + "|" + std::string(name) + ">");
            });
        EXPECT_EQ(printed, c.printed) << c.args.front();
    }
}

// A file that exists for the length of a test.
struct ExistingFile {
    // The clock reading keeps names from different runs apart. The name has no extension, so
    // nothing but its existence speaks for a file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("-notes-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the test goes on.
    ExistingFile() { std::ofstream(path) << "notes"; }
    ~ExistingFile() { std::filesystem::remove(path); }
};

TEST(ArgumentKinds, OptionsAndFileNamesThatStartWithADash) {
    ExistingFile file;
    const std::string existing = file.path.string();
    struct KindCase {
        std::string argument;
        bool option;
        bool fileName;
    };
    // The two answers are not opposites. "-dash.mp4" is a file name for its extension, the
    // existing path for being there, while "-", "--", "-5", "-=x", the empty text and "notes.txt"
    // are neither. No row is both.
    const std::vector<KindCase> cases = {
        {"-x", true, false},         {"-b", true, false},     {"--verbose", true, false}, {"-dash.mp4", false, true},
        {"-Clip.MKV", false, true},  {existing, false, true}, {"-", false, false},        {"--", false, false},
        {"-5", false, false},        {"-=x", false, false},   {"", false, false},         {"a.mp4", false, true},
        {"notes.txt", false, false},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(looksLikeOption(c.argument), c.option) << "[" << c.argument << "]";
        EXPECT_EQ(looksLikeFileName(c.argument), c.fileName) << "[" << c.argument << "]";
    }
}

TEST(ParseCommandLine, DefaultsAreTheDocumentedOnes) {
    // With no arguments nothing is overwritten, so what comes back are the defaults themselves.
    ParsedCommandLine parsed = parseCommandLine(
        {}, [](std::string_view) {}, [] {});
    EXPECT_EQ(parsed.values.bitrate, "128k");
    EXPECT_TRUE(parsed.values.output.empty());
    EXPECT_TRUE(parsed.values.outdir.empty());
    EXPECT_TRUE(parsed.values.ffmpeg.empty());
    EXPECT_FALSE(parsed.values.verbose || parsed.values.noPause || parsed.values.version);
    // Absent rather than empty, so that later code can tell an option not given from one given
    // without text.
    EXPECT_FALSE(parsed.values.jobs.has_value());
    EXPECT_FALSE(parsed.values.track.has_value());
    EXPECT_FALSE(parsed.values.copy);
}

TEST(ParseJobCount, WholeNumbersFromOneUp) {
    struct CountCase {
        std::string text;
        std::optional<int> expected;
    };
    // Blanks around the number and leading zeros are accepted: " 12\t" gives 12 and "007" gives 7.
    // Twenty nines do not fit an int and give INT_MAX instead of a refusal. Zero, either sign, and
    // anything besides ASCII digits are refused, among them the full-width digit two in the last
    // row.
    const std::vector<CountCase> cases = {
        {"1", 1},
        {"8", 8},
        {" 12\t", 12},
        {"007", 7},
        {"99999999999999999999", INT_MAX},
        {"0", std::nullopt},
        {"00", std::nullopt},
        {"-1", std::nullopt},
        {"+2", std::nullopt},
        {"x", std::nullopt},
        {"2x", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\uff12", std::nullopt},
    };
    for (const CountCase& c : cases) EXPECT_EQ(parseJobCount(c.text), c.expected) << "[" << c.text << "]";
}

}  // namespace
