/*
 * Checks the reading of FFmpeg's standard error, from raw bytes up to progress reports. Table
 * tests cover the steps on their own: cutting buffered text into lines, finding clock and speed
 * texts in a line, and turning clock texts into nanoseconds. A randomised test holds the
 * hand-written matchers to equivalent regular expressions. The follower tests then feed whole
 * lines to a StderrFollower, whose total, speed, tail and notes build up from line to line, so the
 * order of the lines is part of what they check.
 */
#include "ffmpeg/ffmpeg_stderr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// ---- splitting -------------------------------------------------------------

TEST(SplitFFmpegLines, Rules) {
    // advance is the number of bytes used up, terminator included. A nullopt token means no line
    // yet, unlike an empty string, which is an empty line.
    struct SplitCase {
        const char* name;
        std::string data;
        bool atEnd;
        std::size_t advance;
        std::optional<std::string> token;
    };
    // "abc" and its LF make an advance of 4. A CR ends the line whatever follows, so the LF of a
    // CR LF stays in the buffer and yields an empty line on the next call. The two long cases hold
    // both terminators to check that the nearer one wins, whichever kind it is.
    const std::vector<SplitCase> cases{
        {"LF ends a line", "abc\ndef", false, 4, "abc"},
        {"CR ends a line", "abc\rdef\n", false, 4, "abc"},
        {"CR at the start: an empty line", "\r\nx", false, 1, ""},
        {"LF at the start: an empty line", "\nx", false, 1, ""},
        {"the CR of a CR LF ends the line", "abc\r\n", false, 4, "abc"},
        {"an unended line waits for more", "no end", false, 0, std::nullopt},
        {"an unended line at the end of input", "no end", true, 6, "no end"},
        {"nothing left at the end of input", "", true, 0, std::nullopt},
        {"nothing buffered", "", false, 0, std::nullopt},
        {"a CR far in, before an LF", std::string(1000, 'a') + "\r" + std::string(1000, 'b') + "\n", false, 1001,
         std::string(1000, 'a')},
        {"an LF far in, before a CR", std::string(5000, 'a') + "\n" + "b\r", false, 5001, std::string(5000, 'a')},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SplitResult result = splitFFmpegLines(c.data, c.atEnd);
        EXPECT_EQ(result.advance, c.advance) << c.data.substr(0, 20);
        EXPECT_EQ(result.token.has_value(), c.token.has_value()) << c.data.substr(0, 20);
        if (result.token && c.token) {
            EXPECT_EQ(*result.token, *c.token);
        }
    }
}

// ---- the three patterns ----------------------------------------------------

TEST(Patterns, Examples) {
    auto duration = matchDuration("  Duration: 00:01:02.50, start: 0.000000, bitrate: 1 kb/s");
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->h, "00");
    EXPECT_EQ(duration->m, "01");
    EXPECT_EQ(duration->s, "02.50");

    // Only FFmpeg's own line counts, which starts with the word: a metadata
    // value that holds it does not.
    EXPECT_FALSE(matchDuration("Duration: N/A Duration:1:2:3."));
    EXPECT_FALSE(matchDuration("comment         : Duration: 10:00:00"));
    EXPECT_FALSE(matchDuration(": Duration: 10:00:00"));
    // Neither a space after the colon nor two-digit fields are required. A point belongs to the
    // seconds only with a digit after it, so "3." gives "3".
    duration = matchDuration("Duration:1:2:3.");
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->s, "3");
    EXPECT_FALSE(matchDuration("Duration: N/A, bitrate: N/A"));
    EXPECT_FALSE(matchDuration("duration: 00:00:01.00"));
    // A length is never negative: only the position's hours take a minus sign.
    EXPECT_FALSE(matchDuration("Duration: -1:02:03"));

    // The sign has to survive as text: as a number -00 equals 0, and hms could not tell that the
    // position is negative.
    auto time = matchTime("frame=1 size=1kB time=-00:00:00.04 bitrate=N/A");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->h, "-00");
    EXPECT_FALSE(matchTime("time=N/A bitrate=N/A speed=N/A"));
    EXPECT_FALSE(matchTime("time=--1:00:00"));

    EXPECT_EQ(matchSpeed("speed=1.02x"), "1.02x");
    EXPECT_EQ(matchSpeed("speed= 12x trailing"), "12x");
    // A failed match does not end the search: N/A is passed over and the later speed= is found.
    EXPECT_EQ(matchSpeed("speed=N/A speed=3x"), "3x");
    EXPECT_FALSE(matchSpeed("speed=1.5"));
    EXPECT_FALSE(matchSpeed("speed=x"));
}

// From 1000x on FFmpeg prints the speed with an exponent (a copied track).
TEST(Speed, ReadInThePlainFormEitherWay) {
    // The exponent is worked out: 5.48e+03x is 5.48 times 1000, shown as 5480x. The pattern of
    // digits and points that matchSpeed follows cannot take it, since the e stands before the x.
    // Negative values, even a negative zero, and one as large as 1e+99 give no speed.
    struct {
        const char* line;
        std::optional<std::string> shown;
    } const cases[] = {
        {"size=  512kB time=00:48:23.00 bitrate=1.4kbits/s speed=5.48e+03x", "5480x"},
        {"time=00:00:01.00 speed=1.2e+03x", "1200x"},
        {"time=00:00:01.00 speed=2.5x", "2.5x"},
        {"time=00:00:01.00 speed=N/A", std::nullopt},
        {"time=00:00:01.00 speed=1e+99x", std::nullopt},
        {"time=00:00:01.00 speed=-3x", std::nullopt},
        {"time=00:00:01.00 speed=-0x", std::nullopt},
        {"time=00:00:01.00 speed=-0e+00x", std::nullopt},
        {"time=00:00:01.00 speed=e+03x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readSpeed(c.line), c.shown) << c.line;
}

// The hand-written matchers must find what the regular expressions find.
TEST(Patterns, AgreeWithTheRegularExpressions) {
    const std::regex duration(R"(^\s*Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))");
    const std::regex time(R"(time=\s*(-?\d+):(\d+):(\d+(?:\.\d+)?))");
    const std::regex speed(R"(speed=\s*([0-9.]+x))");
    // Joining whole key words and number parts produces matches and near misses far more often
    // than random characters would. The form feed is there because \s accepts it too; a matcher
    // that skipped just blanks and tabs would disagree.
    const std::vector<std::string> pieces{"Duration:", "time=", "speed=",     " ",      "\t", "\f", "-",
                                          "1",         "23",    ":",          ":",      ".",  "x",  "a",
                                          "4.5",       "0",     "Duration: ", "time= ", "="};
    // The fixed seed gives the same lines on each run, so a disagreement can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        int count = static_cast<int>(random() % 14);
        for (int k = 0; k < count; ++k) line += pieces[random() % pieces.size()];

        std::smatch m;
        // ASSERT_EQ returns from the lambda alone: a clock mismatch is recorded and the loop goes
        // on, while the assertion on the speed below ends the test. Past it, found also means that
        // groups holds a value.
        auto clockAgrees = [&](const std::regex& pattern, const std::optional<HmsGroups>& groups) {
            bool found = std::regex_search(line, m, pattern);
            ASSERT_EQ(found, groups.has_value()) << '"' << line << '"';
            if (!found) return;
            EXPECT_EQ(m[1].str(), groups->h) << line;
            EXPECT_EQ(m[2].str(), groups->m) << line;
            EXPECT_EQ(m[3].str(), groups->s) << line;
        };
        clockAgrees(duration, matchDuration(line));
        clockAgrees(time, matchTime(line));
        auto speedFound = matchSpeed(line);
        bool found = std::regex_search(line, m, speed);
        ASSERT_EQ(found, speedFound.has_value()) << '"' << line << '"';
        if (found) {
            EXPECT_EQ(m[1].str(), *speedFound) << line;
        }
    }
}

TEST(Hms, Table) {
    struct HmsCase {
        const char* name;
        std::string h, m, s;
        std::chrono::nanoseconds expected;
    };
    // Unreadable, negative and overflowing clocks give zero, not a clamped value. The limit is the
    // largest signed 64-bit count of nanoseconds: 2562047 h 47 min is 9223372020 s, and
    // 16.854775807 s more still fits, while 17 s does not. A minus sign before zero hours makes
    // the result zero even with a second following.
    const std::vector<HmsCase> cases{
        {"FFmpeg's own form", "00", "01", "02.50", 62500ms},
        {"an hour", "1", "0", "0", 1h},
        {"minutes past 59", "0", "90", "0", 90min},
        {"seconds past 59, to the nanosecond", "0", "0", "75.123456789", 75123456789ns},
        {"white space trimmed", " 2 ", "\t3", "4 ", 2h + 3min + 4s},
        {"a plus sign", "+1", "0", "0", 1h},
        {"minus zero hours", "-00", "00", "01.00", 0ns},
        {"negative hours", "-1", "0", "0", 0ns},
        {"negative minutes", "0", "-1", "0", 0ns},
        {"negative seconds", "0", "0", "-0.5", 0ns},
        {"empty hours", "", "0", "0", 0ns},
        {"letters after the hours", "1a", "0", "0", 0ns},
        {"seconds not a number", "0", "0", "abc", 0ns},
        {"two points in the seconds", "0", "0", "1.5.5", 0ns},
        {"seconds nan", "0", "0", "nan", 0ns},
        {"seconds inf", "0", "0", "inf", 0ns},
        {"seconds with an exponent", "0", "0", "1e3", 1000s},
        {"seconds out of range", "0", "0", "1e400", 0ns},
        {"the longest duration that fits", "2562047", "47", "16.854775807", 9223372036854775807ns},
        {"just past the longest", "2562047", "47", "17", 0ns},
        {"hours past the longest", "2562048", "0", "0", 0ns},
        {"the largest integer of hours", "9223372036854775807", "0", "0", 0ns},
        {"hours past any integer", "99999999999999999999", "0", "0", 0ns},
        {"minutes past the longest", "0", "153722867280912931", "0", 0ns},
        {"seconds past the longest", "0", "0", "9223372036.854775808", 0ns},
        {"a million digits of hours", std::string(1000000, '9'), "00", "00", 0ns},
        {"one of each", "1", "1", "1", 1h + 1min + 1s},
    };
    for (const HmsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The hours are cut to 30 characters because one case has a million digits.
        EXPECT_EQ(hms(c.h, c.m, c.s).count(), c.expected.count()) << c.h.substr(0, 30) << ":" << c.m << ":" << c.s;
    }
}

// ---- following standard error ----------------------------------------------

struct RecordedFollower {
    std::vector<Progress> reports;
    // The lambda keeps this, and the constructor stores the address of receiver in follower. A
    // copy would go on reporting into the old object, so the tests use it in place.
    ProgressReceiver receiver = [this](const Progress& p) { reports.push_back(p); };
    StderrFollower follower;

    RecordedFollower() { follower.onProgress = &receiver; }
    void feed(const Lines& input) {
        for (const std::string& line : input) follower.line(line);
    }
};

TEST(StderrFollower, LengthPositionAndSpeed) {
    RecordedFollower run;
    // Six lines give four reports, since the two with a Duration only set the total. The second
    // time line names no speed and the third has N/A, so both repeat 2.5x.
    run.feed({"  Duration: 00:00:10.00, start: 0", "frame=1 time=00:00:02.50 bitrate=1 speed=2.5x",
              "frame=2 time=00:00:05.00 bitrate=1", "time=-00:00:00.04 speed=N/A",
              "Duration: 00:00:20.00 time=00:00:01.00", "time=00:00:30.00 speed=1.25x"});
    ASSERT_EQ(run.reports.size(), 4u);
    EXPECT_EQ(run.reports[0].total, 10s);
    EXPECT_EQ(run.reports[0].current, 2500ms);
    EXPECT_EQ(run.reports[0].speed, "2.5x");
    EXPECT_EQ(run.reports[1].current, 5s);
    EXPECT_EQ(run.reports[1].speed, "2.5x") << "speed carried over";
    EXPECT_EQ(run.reports[2].current, 0ns) << "negative hours";
    EXPECT_EQ(run.reports[2].speed, "2.5x");
    EXPECT_EQ(run.reports[3].total, 20s) << "a line with both counts as a length";
    EXPECT_EQ(run.reports[3].current, 30s);
    // 30 s of 20 s would be 1.5; the ratio stops at 1.
    EXPECT_EQ(run.reports[3].ratio(), 1.0);
    // Lines read as length or progress stay out of the tail.
    EXPECT_TRUE(run.follower.tail.empty());
}

TEST(StderrFollower, DurationWithoutClockIsDiagnostic) {
    RecordedFollower run;
    // Without a clock the line is no length and lands in the tail like other text. As the total is
    // still 0, no share can be worked out and the ratio is -1.
    run.feed({"Duration: N/A, start: 0.0, bitrate: N/A", "time=00:00:01.00"});
    EXPECT_EQ(run.follower.tail, (Lines{"Duration: N/A, start: 0.0, bitrate: N/A"}));
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].total, 0ns);
    EXPECT_EQ(run.reports[0].speed, "");
    EXPECT_EQ(run.reports[0].ratio(), -1);
}

TEST(StderrFollower, UnreadableLengthResetsTotal) {
    RecordedFollower run;
    // The second line does have the form of a clock, so it counts as a length; its hours overflow,
    // which gives 0, and that replaces the 10 s.
    run.feed({"Duration: 00:00:10.00", "Duration: 99999999999999999999:00:00", "time=00:00:01.00"});
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].total, 0ns);
}

TEST(StderrFollower, TailKeepsTheLastEightTrimmedLines) {
    RecordedFollower run;
    for (int i = 1; i <= 12; ++i) run.follower.line(" \t line " + std::to_string(i) + "\u3000 ");
    // Lines that are empty after trimming, the no-break space included, must not push older ones
    // out: of the 12 lines, 5 to 12 remain.
    run.feed({"", "   ", "\u00a0"});
    Lines expected;
    for (int i = 5; i <= 12; ++i) expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(run.follower.tail, expected);
}

TEST(StderrFollower, WithoutReceiverNothingIsReported) {
    // There are two ways to have no receiver: onProgress left as constructed, and a pointer to a
    // receiver that holds no function. In both, total, speed and tail are still kept up to date.
    StderrFollower follower;
    follower.line("Duration: 00:00:10.00");
    follower.line("time=00:00:05.00 speed=2x");
    follower.line("diagnostic");
    ProgressReceiver empty;
    follower.onProgress = &empty;
    follower.line("time=00:00:06.00 speed=3x");
    EXPECT_EQ(follower.total, 10s);
    EXPECT_EQ(follower.speed, "3x");
    EXPECT_EQ(follower.tail, (Lines{"diagnostic"}));
}

TEST(StderrFollower, LengthOnlyFromFFmpegsOwnLine) {
    RecordedFollower run;
    // Had the comment or its continuation line counted, the total would be 10 or 9 hours. Only the
    // line that starts with the word sets it, so 1 s of 2 s gives 0.5.
    run.feed({"Input #0, matroska,webm, from 'a.mkv':", "  Metadata:", "    comment         : Duration: 10:00:00",
              "                    : Duration: 09:00:00", "  Duration: 00:00:02.00, start: 0.000000",
              "time=00:00:01.00 speed=2x"});
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].total, 2s);
    EXPECT_EQ(run.reports[0].ratio(), 0.5);
    EXPECT_EQ(run.follower.tail[2], "comment         : Duration: 10:00:00");
}

TEST(StderrFollower, NotesWhatTheInputLeftOut) {
    // Captured from FFmpeg 5.1 on a .mkv cut in half with two sound tracks.
    StderrFollower follower;
    // The order matters: the output's stream line has the same form as an input's, and its place
    // after the input's listing tells it apart.
    for (const char* line : {"Input #0, matroska,webm, from 'two.mkv':", "  Duration: 00:00:06.02, start: 0.000000",
                             "  Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p, 64x48, 10 fps",
                             "  Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp",
                             "  Stream #0:2(eng): Audio: aac (LC), 44100 Hz, mono, fltp", "Stream mapping:",
                             "  Stream #0:1 -> #0:0 (aac (native) -> aac (native))", "Output #0, mp4, to 'o.m4a':",
                             "  Stream #0:0: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 128 kb/s",
                             "size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x",
                             "[matroska,webm @ 0x55949eab1900] File ended prematurely",
                             "size=      43kB time=00:00:02.92 bitrate= 119.9kbits/s speed=12.2x"}) {
        follower.line(line);
    }
    EXPECT_TRUE(follower.notes.endedEarly);
    EXPECT_EQ(follower.notes.total, 6020ms);
    // This is the last position printed, 3.1 s short of the total.
    EXPECT_EQ(follower.notes.reached, 2920ms);
    // The identifiers are kept without the language, so 0:2(eng) becomes 0:2.
    EXPECT_EQ(follower.notes.audioStreams, (Lines{"0:1", "0:2"}));
    // The input's stream is the one to the left of the mapping line's arrow.
    EXPECT_EQ(follower.notes.mappedAudio, "0:1");
}

}  // namespace
