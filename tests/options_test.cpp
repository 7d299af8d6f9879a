#include "batch/options.h"

#include "system/send_to.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    std::vector<std::string> args;
    ParseOutcome outcome;
    // What the parser printed, in order: complaint lines and "<usage>".
    std::vector<std::string> printed;
    Options expected;  // compared only when the outcome is ok
};

Options with(auto change) {
    Options values;
    change(values);
    return values;
}

const std::vector<std::string> justUsage = {"<usage>"};

std::vector<std::string> complaint(const std::string& line) { return {line + "\n", "<usage>"}; }

const std::vector<ParseCase> parseCases = {
    // Where the options end.
    {{}, ParseOutcome::ok, {}, Options{}},
    {{"a.mov", "-o", "x.m4a"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.inputs = {"a.mov", "-o", "x.m4a"};
     })},
    {{"--", "-b", "x"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.inputs = {"-b", "x"};
     })},
    {{"-v", "--", "--"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.verbose = true;
         o.inputs = {"--"};
     })},
    {{"-", "-b"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.inputs = {"-", "-b"};
     })},
    {{"", "-v"}, ParseOutcome::ok, {}, with([](Options& o) {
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
         o.outdir = "--";
         o.inputs = {"a.mov"};
     })},
    {{"-outdir", "out", "-ffmpeg", "C:\\ff\\ffmpeg.exe", "a.mov", "b.m4a"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.outdir = "out";
         o.ffmpeg = "C:\\ff\\ffmpeg.exe";
         o.inputs = {"a.mov", "b.m4a"};
     })},
    {{"-version", "-b", "xyz"}, ParseOutcome::ok, {}, with([](Options& o) {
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
         o.verbose = true;
         o.inputs = {"false"};
     })},
    {{"-verbose", "-no-pause", "--version"}, ParseOutcome::ok, {}, with([](Options& o) {
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v=1", "-no-pause=t", "-version=TRUE"}, ParseOutcome::ok, {}, with([](Options& o) {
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

TEST(ParseCommandLine, FollowsTheFlagRules) {
    for (const ParseCase& c : parseCases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        std::vector<std::string> printed;
        ParsedCommandLine parsed = parseCommandLine(
            c.args, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); });
        EXPECT_EQ(parsed.outcome, c.outcome) << label;
        EXPECT_EQ(printed, c.printed) << label;
        if (c.outcome != ParseOutcome::ok) continue;
        const Options& got = parsed.values;
        EXPECT_EQ(got.bitrate, c.expected.bitrate) << label;
        EXPECT_EQ(got.output, c.expected.output) << label;
        EXPECT_EQ(got.outdir, c.expected.outdir) << label;
        EXPECT_EQ(got.ffmpeg, c.expected.ffmpeg) << label;
        EXPECT_EQ(got.verbose, c.expected.verbose) << label;
        EXPECT_EQ(got.noPause, c.expected.noPause) << label;
        EXPECT_EQ(got.version, c.expected.version) << label;
        EXPECT_EQ(got.jobs, c.expected.jobs) << label;
        EXPECT_EQ(got.track, c.expected.track) << label;
        EXPECT_EQ(got.copy, c.expected.copy) << label;
        EXPECT_EQ(got.inputs, c.expected.inputs) << label;
    }
}

// Only where there is a "发送到" menu (Windows) are these options.
TEST(ParseCommandLine, SendToOptionsOnlyWhereTheMenuIs) {
    for (const std::string name : {"sendto", "sendto-remove"}) {
        std::vector<std::string> printed;
        ParsedCommandLine parsed = parseCommandLine(
            {"-" + name, "a.mov"}, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); });
        if (sendToMenuOffered) {
            EXPECT_EQ(parsed.outcome, ParseOutcome::ok) << name;
            EXPECT_TRUE(printed.empty()) << name;
            EXPECT_EQ(parsed.values.sendTo, name == "sendto");
            EXPECT_EQ(parsed.values.sendToRemove, name == "sendto-remove");
        } else {
            EXPECT_EQ(parsed.outcome, ParseOutcome::refused) << name;
            EXPECT_EQ(printed, complaint("flag provided but not defined: -" + name));
        }
    }
}

TEST(ParseCommandLine, DefaultsAreTheDocumentedOnes) {
    ParsedCommandLine parsed = parseCommandLine(
        {}, [](std::string_view) {}, [] {});
    EXPECT_EQ(parsed.values.bitrate, "128k");
    EXPECT_TRUE(parsed.values.output.empty());
    EXPECT_TRUE(parsed.values.outdir.empty());
    EXPECT_TRUE(parsed.values.ffmpeg.empty());
    EXPECT_FALSE(parsed.values.verbose || parsed.values.noPause || parsed.values.version);
    EXPECT_FALSE(parsed.values.jobs.has_value());
    EXPECT_FALSE(parsed.values.track.has_value());
    EXPECT_FALSE(parsed.values.copy);
}

TEST(ParseJobCount, WholeNumbersFromOneUp) {
    struct CountCase {
        std::string text;
        std::optional<int> expected;
    };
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
