/*
 * Checks the reading of chapters out of FFmpeg's printed input description, and the cutting of a
 * track into pieces along them. A ChapterListing is fed one line at a time and remembers which
 * section it is in, so line order matters. piecesOf then turns the listing into spans with a
 * start, an optional end and a title. The piece tests partly fill a listing by hand, so odd
 * chapter lists can be tried without any printed text.
 */
#include "ffmpeg/chapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Feeds the lines in order into one listing, since what a title line belongs to depends on the
// lines before it.
ChapterListing listingOf(const std::vector<std::string>& lines) {
    ChapterListing listing;
    for (const std::string& line : lines) listing.line(line);
    return listing;
}

// What FFmpeg 5.1 prints for a Matroska file with three chapters, one untitled.
const std::vector<std::string> matroska = {
    "Input #0, matroska,webm, from 'src.mkv':",
    "  Metadata:",
    "    title           : My Concert",
    "    ARTIST          : Band",
    "  Duration: 00:00:10.02, start: 0.000000, bitrate: 79 kb/s",
    "  Chapters:",
    "    Chapter #0:0: start 0.000000, end 3.000000",
    "      Metadata:",
    "        title           : 开场: Intro?",
    "    Chapter #0:1: start 3.000000, end 7.000000",
    "    Chapter #0:2: start 7.000000, end 10.000000",
    "      Metadata:",
    "        title           : End",
    "  Stream #0:0: Audio: aac (LC), 44100 Hz, mono, fltp",
    "    Metadata:",
    "      title           : Stereo mix",
    "Stream mapping:",
    "  Stream #0:0 -> #0:0 (aac (native) -> aac (native))",
    "Output #0, mp4, to 'x.m4a':",
    "  Chapters:",
    "    Chapter #0:0: start 0.000000, end 1.000000",
};

// Title lines occur at file, chapter and stream level, told apart by the section they stand in.
// "Stereo mix" must not replace "My Concert", and the chapter printed under Output must not become
// a fourth one.
TEST(ChapterListing, ReadsTheInputsChaptersTitlesAndTimes) {
    ChapterListing listing = listingOf(matroska);
    ASSERT_EQ(listing.chapters.size(), 3u);
    EXPECT_EQ(listing.title, "My Concert");
    EXPECT_EQ(listing.duration, milliseconds(10020));
    EXPECT_EQ(listing.start, nanoseconds(0));
    // The title keeps its own colon: the text is split at the first separator and not again.
    EXPECT_EQ(listing.chapters[0].title, "开场: Intro?");
    EXPECT_EQ(listing.chapters[1].title, "");
    EXPECT_EQ(listing.chapters[2].title, "End");
    EXPECT_EQ(listing.chapters[1].start, milliseconds(3000));
    EXPECT_EQ(listing.chapters[1].end, milliseconds(7000));
}

TEST(ChapterListing, StreamTagsAndOtherInputsAreNotTheSources) {
    // The first input has no title of its own, so the listing's title must stay empty although a
    // stream of it and the second input both carry one. Chapter #1:0 belongs to the second input
    // and is not taken either.
    ChapterListing listing = listingOf({
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':",
        "  Duration: 00:01:00.00, start: 1.500000, bitrate: 81 kb/s",
        "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz",
        "    Metadata:",
        "      title           : Track title",
        "Input #1, matroska,webm, from 'b.mkv':",
        "  Metadata:",
        "    title           : Other",
        "  Chapters:",
        "    Chapter #1:0: start 0.000000, end 3.000000",
    });
    EXPECT_EQ(listing.title, "");
    EXPECT_TRUE(listing.chapters.empty());
    EXPECT_EQ(listing.start, milliseconds(1500));
}

TEST(ChapterListing, ATitleOfSeveralLinesIsJoined) {
    ChapterListing listing = listingOf({
        "Input #0, matroska,webm, from 'a.mkv':",
        "  Chapters:",
        "    Chapter #0:0: start 0.000000, end 3.000000",
        "      Metadata:",
        "        title           : first",
        "                        : second",
        "    Chapter #0:1: start 3.000000, end 4.000000",
    });
    ASSERT_EQ(listing.chapters.size(), 2u);
    // A line with an empty key continues the value above it, and the parts are joined by one
    // space.
    EXPECT_EQ(listing.chapters[0].title, "first second");
}

TEST(ChapterListing, AClockOutOfRangeIsNoDuration) {
    // The first two clocks pass what a signed 64-bit count of nanoseconds can hold: 222222222
    // minutes are about 1.3e19 ns against a limit near 9.2e18. The other two have a minute field
    // of 60 and a negative hour. All four leave the duration at zero, not at a wrapped or partly
    // read value.
    for (const char* clock : {"00:222222222:00.00", "9999999999:00:00.00", "00:60:00.00", "-1:00:00.00"}) {
        ChapterListing listing =
            listingOf({"Input #0, matroska,webm, from 'a.mkv':", std::string("  Duration: ") + clock + ", start: 0"});
        EXPECT_EQ(listing.duration.count(), 0) << clock;
    }
    // 2 h 59 min 59.5 s are 7200 + 3540 + 59.5 = 10799.5 s, so the largest valid minutes and
    // seconds are still accepted.
    EXPECT_EQ(listingOf({"Input #0, mov, from 'a.mp4':", "  Duration: 02:59:59.50, start: 0"}).duration,
              std::chrono::milliseconds(10'799'500));
}

TEST(Pieces, EachChapterRunsToTheNextAndTheEndsReachTheWholeTrack) {
    std::vector<Piece> pieces = piecesOf(listingOf(matroska));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].from, nanoseconds(0));
    EXPECT_EQ(pieces[0].to, milliseconds(3000));
    EXPECT_EQ(pieces[1].from, milliseconds(3000));
    EXPECT_EQ(pieces[1].to, milliseconds(7000));
    EXPECT_EQ(pieces[2].from, milliseconds(7000));
    // The last piece has no end, so it runs to wherever the track stops and nothing is lost if the
    // last chapter ends before that.
    EXPECT_FALSE(pieces[2].to.has_value());
    EXPECT_EQ(pieces[0].title, "开场: Intro?");
}

TEST(Pieces, OddChapterListsAreTidied) {
    struct Case {
        const char* what;
        std::vector<Chapter> chapters;
        std::vector<long long> froms;  // in ms; empty: converted whole
    };
    // Fewer than two usable chapters give no pieces. Otherwise chapters are sorted by start, those
    // sharing a start collapse into one, and one starting past the 10 s duration is dropped. A
    // first chapter at 2000 ms still yields a piece from 0, so the lead-in is kept with it.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one", {{milliseconds(0), milliseconds(9000), "a"}}, {}},
        {"a repeated start (MP4 lists some twice)",
         {{milliseconds(0), milliseconds(7000), "a"},
          {milliseconds(7000), milliseconds(10000), "b"},
          {milliseconds(7000), milliseconds(10000), "b"}},
         {0, 7000}},
        {"out of order",
         {{milliseconds(5000), milliseconds(9000), "b"}, {milliseconds(0), milliseconds(5000), "a"}},
         {0, 5000}},
        {"empty and past the end",
         {{milliseconds(0), milliseconds(4000), "a"},
          {milliseconds(4000), milliseconds(4000), "empty"},
          {milliseconds(4000), milliseconds(9000), "b"},
          {milliseconds(20000), milliseconds(30000), "past"}},
         {0, 4000}},
        {"a lead-in before the first chapter",
         {{milliseconds(2000), milliseconds(5000), "a"}, {milliseconds(5000), milliseconds(9000), "b"}},
         {0, 5000}},
    };
    for (const Case& c : cases) {
        ChapterListing listing;
        listing.duration = milliseconds(10000);
        listing.chapters = c.chapters;
        std::vector<Piece> pieces = piecesOf(listing);
        ASSERT_EQ(pieces.size(), c.froms.size()) << c.what;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].from, milliseconds(c.froms[i])) << c.what;
            // Each piece must end exactly where the next begins, without gap or overlap. The last
            // one has no successor to compare with.
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(pieces[i].to, milliseconds(c.froms[i + 1])) << c.what;
            }
        }
    }
}

TEST(Pieces, TimesCountFromTheInputsStart) {
    ChapterListing listing;
    // Printed chapter times include the input's start offset, while pieces count from zero: 4500 -
    // 1500 = 3000 ms. No duration is set here, and both chapters must survive that.
    listing.start = milliseconds(1500);
    listing.chapters = {{milliseconds(1500), milliseconds(4500), "a"}, {milliseconds(4500), milliseconds(9000), "b"}};
    std::vector<Piece> pieces = piecesOf(listing);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].to, milliseconds(3000));
    EXPECT_EQ(pieces[1].from, milliseconds(3000));
}

}  // namespace
