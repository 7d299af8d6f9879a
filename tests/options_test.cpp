#include "batch/options.h"

#include "system/send_to.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct parseCase {
    std::vector<std::string> args;
    parseOutcome outcome;
    // What the parser printed, in order: complaint lines and "<usage>".
    std::vector<std::string> printed;
    options expected;  // compared only when the outcome is ok
};

options with(auto change) {
    options values;
    change(values);
    return values;
}

const std::vector<std::string> justUsage = {"<usage>"};

std::vector<std::string> complaint(const std::string& line) { return {line + "\n", "<usage>"}; }

const std::vector<parseCase> parseCases = {
    // Where the options end.
    {{}, parseOutcome::ok, {}, options{}},
    {{"a.mov", "-o", "x.m4a"}, parseOutcome::ok, {}, with([](options& o) {
         o.inputs = {"a.mov", "-o", "x.m4a"};
     })},
    {{"--", "-b", "x"}, parseOutcome::ok, {}, with([](options& o) {
         o.inputs = {"-b", "x"};
     })},
    {{"-v", "--", "--"}, parseOutcome::ok, {}, with([](options& o) {
         o.verbose = true;
         o.inputs = {"--"};
     })},
    {{"-", "-b"}, parseOutcome::ok, {}, with([](options& o) {
         o.inputs = {"-", "-b"};
     })},
    {{"", "-v"}, parseOutcome::ok, {}, with([](options& o) {
         o.inputs = {"", "-v"};
     })},
    // Text options.
    {{"-b", "192k", "a.mov"}, parseOutcome::ok, {}, with([](options& o) {
         o.bitrate = "192k";
         o.inputs = {"a.mov"};
     })},
    {{"--b=192k"}, parseOutcome::ok, {}, with([](options& o) { o.bitrate = "192k"; })},
    {{"-b=x=y"}, parseOutcome::ok, {}, with([](options& o) { o.bitrate = "x=y"; })},
    {{"-o", "x.m4a", "-o="}, parseOutcome::ok, {}, options{}},
    {{"-b", "96k", "-bitrate", "192k"}, parseOutcome::ok, {}, with([](options& o) { o.bitrate = "192k"; })},
    {{"-output", "a", "--o", "b"}, parseOutcome::ok, {}, with([](options& o) { o.output = "b"; })},
    {{"-o", "-x"}, parseOutcome::ok, {}, with([](options& o) { o.output = "-x"; })},
    {{"-d", "--", "a.mov"}, parseOutcome::ok, {}, with([](options& o) {
         o.outdir = "--";
         o.inputs = {"a.mov"};
     })},
    {{"-outdir", "out", "-ffmpeg", "C:\\ff\\ffmpeg.exe", "a.mov", "b.m4a"}, parseOutcome::ok, {}, with([](options& o) {
         o.outdir = "out";
         o.ffmpeg = "C:\\ff\\ffmpeg.exe";
         o.inputs = {"a.mov", "b.m4a"};
     })},
    {{"-version", "-b", "xyz"}, parseOutcome::ok, {}, with([](options& o) {
         o.version = true;
         o.bitrate = "xyz";
     })},
    // The job count is kept as typed, absent unless given; the run checks it.
    {{"-j", "2", "a.mov"}, parseOutcome::ok, {}, with([](options& o) {
         o.jobs = "2";
         o.inputs = {"a.mov"};
     })},
    {{"-jobs=0"}, parseOutcome::ok, {}, with([](options& o) { o.jobs = "0"; })},
    {{"-j", "-1"}, parseOutcome::ok, {}, with([](options& o) { o.jobs = "-1"; })},
    {{"-j", "4", "--jobs", "x"}, parseOutcome::ok, {}, with([](options& o) { o.jobs = "x"; })},
    {{"-j="}, parseOutcome::ok, {}, with([](options& o) { o.jobs = ""; })},
    // The track is a text checked later, the copy a boolean; both absent by default.
    {{"-a", "2", "-c", "a.mkv"}, parseOutcome::ok, {}, with([](options& o) {
         o.track = "2";
         o.copy = true;
         o.inputs = {"a.mkv"};
     })},
    {{"-track=jpn,chi", "--copy=false"}, parseOutcome::ok, {}, with([](options& o) { o.track = "jpn,chi"; })},
    {{"-a", "x", "-track", "-c"}, parseOutcome::ok, {}, with([](options& o) { o.track = "-c"; })},
    {{"-copy", "-c=0", "-copy=1"}, parseOutcome::ok, {}, with([](options& o) { o.copy = true; })},
    // Booleans.
    {{"-v", "false"}, parseOutcome::ok, {}, with([](options& o) {
         o.verbose = true;
         o.inputs = {"false"};
     })},
    {{"-verbose", "-no-pause", "--version"}, parseOutcome::ok, {}, with([](options& o) {
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v=1", "-no-pause=t", "-version=TRUE"}, parseOutcome::ok, {}, with([](options& o) {
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v=T", "-no-pause=true", "-version=True"}, parseOutcome::ok, {}, with([](options& o) {
         o.verbose = o.noPause = o.version = true;
     })},
    {{"-v", "-v=0", "-no-pause", "-no-pause=f", "-version", "-version=F"}, parseOutcome::ok, {}, options{}},
    {{"-v", "-verbose=FALSE", "-no-pause", "-no-pause=false", "-version", "-version=False"},
     parseOutcome::ok,
     {},
     options{}},
    // Help.
    {{"-h"}, parseOutcome::help, justUsage, {}},
    {{"--help", "-x"}, parseOutcome::help, justUsage, {}},
    {{"-b", "96k", "-help=no"}, parseOutcome::help, justUsage, {}},
    // Refusals.
    {{"-x"}, parseOutcome::refused, complaint("flag provided but not defined: -x"), {}},
    {{"--x=1", "a.mov"}, parseOutcome::refused, complaint("flag provided but not defined: -x"), {}},
    {{"-H"}, parseOutcome::refused, complaint("flag provided but not defined: -H"), {}},
    {{"-o"}, parseOutcome::refused, complaint("flag needs an argument: -o"), {}},
    {{"-o", "x.m4a", "-ffmpeg"}, parseOutcome::refused, complaint("flag needs an argument: -ffmpeg"), {}},
    {{"-j"}, parseOutcome::refused, complaint("flag needs an argument: -j"), {}},
    {{"-track"}, parseOutcome::refused, complaint("flag needs an argument: -track"), {}},
    {{"-c=yes"}, parseOutcome::refused, complaint("invalid boolean value \"yes\" for -c: parse error"), {}},
    {{"-v=yes"}, parseOutcome::refused, complaint("invalid boolean value \"yes\" for -v: parse error"), {}},
    {{"-no-pause="}, parseOutcome::refused, complaint("invalid boolean value \"\" for -no-pause: parse error"), {}},
    {{"-verbose=a\"b\\"},
     parseOutcome::refused,
     complaint("invalid boolean value \"a\\\"b\\\\\" for -verbose: parse error"),
     {}},
    {{"---x"}, parseOutcome::refused, complaint("bad flag syntax: ---x"), {}},
    {{"-=x"}, parseOutcome::refused, complaint("bad flag syntax: -=x"), {}},
    {{"--=", "a"}, parseOutcome::refused, complaint("bad flag syntax: --="), {}},
};

TEST(ParseCommandLine, FollowsTheFlagRules) {
    for (const parseCase& c : parseCases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        std::vector<std::string> printed;
        parsedCommandLine parsed = parseCommandLine(
            c.args, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); });
        EXPECT_EQ(parsed.outcome, c.outcome) << label;
        EXPECT_EQ(printed, c.printed) << label;
        if (c.outcome != parseOutcome::ok) continue;
        const options& got = parsed.values;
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
        parsedCommandLine parsed = parseCommandLine(
            {"-" + name, "a.mov"}, [&](std::string_view text) { printed.emplace_back(text); },
            [&] { printed.emplace_back("<usage>"); });
        if (sendToMenuOffered) {
            EXPECT_EQ(parsed.outcome, parseOutcome::ok) << name;
            EXPECT_TRUE(printed.empty()) << name;
            EXPECT_EQ(parsed.values.sendTo, name == "sendto");
            EXPECT_EQ(parsed.values.sendToRemove, name == "sendto-remove");
        } else {
            EXPECT_EQ(parsed.outcome, parseOutcome::refused) << name;
            EXPECT_EQ(printed, complaint("flag provided but not defined: -" + name));
        }
    }
}

TEST(ParseCommandLine, DefaultsAreTheDocumentedOnes) {
    parsedCommandLine parsed = parseCommandLine(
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
    struct countCase {
        std::string text;
        std::optional<int> expected;
    };
    const std::vector<countCase> cases = {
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
    for (const countCase& c : cases) EXPECT_EQ(parseJobCount(c.text), c.expected) << "[" << c.text << "]";
}

}  // namespace
