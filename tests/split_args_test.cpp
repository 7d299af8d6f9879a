/*
 * Checks the FFmpeg arguments that splitArgs builds to cut one sound track into several files in a
 * single run. Encoding cuts the decoded sound in a filter graph, while copying puts -ss and -to on
 * each output. The tests start from the same three-piece request, some add a cover or a downmix to
 * it, and they compare either the whole list or the few words that a small lambda picks out of it.
 */
#include "convert/split_args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// The pieces meet at 3.333 s and 7.777 s, each end being the next start, so nothing is lost or
// doubled between them. The last one has no end: it runs to the end of the source and must get
// neither "end=" nor "-to".
SplitRequest threePieces(bool copy) {
    // The 1 comes back as stream 0:1 in the expected lists, and "Live" as the album tag of each
    // piece.
    SplitRequest request{"./live.mkv", 1, copy, "128k", "Live", {}};
    request.outputs = {
        {milliseconds(0), milliseconds(3333), "a.part", "开场"},
        {milliseconds(3333), milliseconds(7777), "b.part", "live 02"},
        {milliseconds(7777), std::nullopt, "c.part", "Fin"},
    };
    return request;
}

// asplit gives each piece its own copy of the decoded sound and atrim cuts that copy. atrim keeps
// the source's times, so without asetpts the second piece would begin at 3.333 s instead of 0. The
// first branch needs no start and the last no end.
TEST(SplitArgs, EncodingDecodesOnceAndTrimsEachBranchToItsPiece) {
    // FFmpeg applies options to the next output named after them, so codec, bitrate, tags and
    // format are repeated before each .part. Sound from a filter graph doesn't bring the source
    // stream's tags along, hence the explicit -map_metadata:s:a. The closing output copies the
    // whole track to the null format, which writes no file.
    const std::vector<std::string> expected = {
        "-hide_banner",
        "-nostdin",
        "-y",
        "-i",
        "./live.mkv",
        "-filter_complex",
        "[0:1]asplit=3[p0][p1][p2];[p0]atrim=end=3.333000,asetpts=PTS-STARTPTS[c0];"
        "[p1]atrim=start=3.333000:end=7.777000,asetpts=PTS-STARTPTS[c1];"
        "[p2]atrim=start=7.777000,asetpts=PTS-STARTPTS[c2]",
        "-map",
        "[c0]",
        "-c:a",
        "aac",
        "-b:a",
        "128k",
        "-map_metadata:s:a",
        "0:s:1",
        "-map_chapters",
        "-1",
        "-metadata",
        "title=开场",
        "-metadata",
        "track=1/3",
        "-metadata",
        "album=Live",
        "-f",
        "mp4",
        "a.part",
        "-map",
        "[c1]",
        "-c:a",
        "aac",
        "-b:a",
        "128k",
        "-map_metadata:s:a",
        "0:s:1",
        "-map_chapters",
        "-1",
        "-metadata",
        "title=live 02",
        "-metadata",
        "track=2/3",
        "-metadata",
        "album=Live",
        "-f",
        "mp4",
        "b.part",
        "-map",
        "[c2]",
        "-c:a",
        "aac",
        "-b:a",
        "128k",
        "-map_metadata:s:a",
        "0:s:1",
        "-map_chapters",
        "-1",
        "-metadata",
        "title=Fin",
        "-metadata",
        "track=3/3",
        "-metadata",
        "album=Live",
        "-f",
        "mp4",
        "c.part",
        "-map",
        "0:1",
        "-c:a",
        "copy",
        "-f",
        "null",
        "-"};
    EXPECT_EQ(splitArgs(threePieces(false)), expected);
}

// Copied packets can't go through a filter, so the cuts are output options, placed after -i. Both
// count on the source's clock: -ss 3.333 with -to 7.777 keeps 4.444 s. make_zero then moves the
// kept packets to start at 0, which the first piece doesn't need. A stream mapped straight from
// the input keeps its tags, so no -map_metadata:s:a appears.
TEST(SplitArgs, CopyingTakesEachPiecesPacketsFromOneReading) {
    const std::vector<std::string> expected = {"-hide_banner",
                                               "-nostdin",
                                               "-y",
                                               "-i",
                                               "./live.mkv",
                                               "-map",
                                               "0:1",
                                               "-c:a",
                                               "copy",
                                               "-to",
                                               "3.333000",
                                               "-map_chapters",
                                               "-1",
                                               "-metadata",
                                               "title=开场",
                                               "-metadata",
                                               "track=1/3",
                                               "-metadata",
                                               "album=Live",
                                               "-f",
                                               "mp4",
                                               "a.part",
                                               "-map",
                                               "0:1",
                                               "-c:a",
                                               "copy",
                                               "-ss",
                                               "3.333000",
                                               "-avoid_negative_ts",
                                               "make_zero",
                                               "-to",
                                               "7.777000",
                                               "-map_chapters",
                                               "-1",
                                               "-metadata",
                                               "title=live 02",
                                               "-metadata",
                                               "track=2/3",
                                               "-metadata",
                                               "album=Live",
                                               "-f",
                                               "mp4",
                                               "b.part",
                                               "-map",
                                               "0:1",
                                               "-c:a",
                                               "copy",
                                               "-ss",
                                               "7.777000",
                                               "-avoid_negative_ts",
                                               "make_zero",
                                               "-map_chapters",
                                               "-1",
                                               "-metadata",
                                               "title=Fin",
                                               "-metadata",
                                               "track=3/3",
                                               "-metadata",
                                               "album=Live",
                                               "-f",
                                               "mp4",
                                               "c.part",
                                               "-map",
                                               "0:1",
                                               "-c:a",
                                               "copy",
                                               "-f",
                                               "null",
                                               "-"};
    EXPECT_EQ(splitArgs(threePieces(true)), expected);
}

TEST(SplitArgs, ACoverJoinsEveryPiece) {
    // Returns the word after each -map that is followed by "-c:v copy". The sound's maps are
    // followed by -c:a and are left out.
    auto coverMaps = [](const std::vector<std::string>& args) {
        std::vector<std::string> maps;
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "-map" && args[i + 3] == "copy" && args[i + 2] == "-c:v") maps.push_back(args[i + 1]);
        }
        return maps;
    };
    using Args = std::vector<std::string>;
    // Encoding, the picture is one input that every piece maps.
    SplitRequest encoded = threePieces(false);
    encoded.cover = CoverArt{CoverKind::folderImage, "cover.jpg", 0, false, {}};
    // This is the path FFmpeg gets: the lists below hold "./cover.jpg", not the "cover.jpg" inside
    // the CoverArt.
    encoded.coverFile = "./cover.jpg";
    const Args one = splitArgs(encoded);
    // Skips -hide_banner, -nostdin and -y to look at the inputs alone. The video is input 0, so
    // pictures count from 1.
    EXPECT_EQ(Args(one.begin() + 3, one.begin() + 7), (Args{"-i", "./live.mkv", "-i", "./cover.jpg"}));
    EXPECT_EQ(coverMaps(one), (Args{"1:0", "1:0", "1:0"}));
    // Copying, each piece's "-ss" would drop a picture at 0: each reads its
    // own, moved just inside the piece (a picture's time rounds down to 1/25 s).
    SplitRequest copied = threePieces(true);
    copied.cover = encoded.cover;
    copied.coverFile = encoded.coverFile;
    const Args each = splitArgs(copied);
    // The offset is the piece's start plus 0.1 s, and stands before the -i it applies to. For the
    // second piece 3.433 rounds down to 3.40, still after the cut, whereas 3.333 itself would
    // round to 3.32 and be dropped. The first piece has no -ss and needs no offset.
    EXPECT_EQ(Args(each.begin() + 3, each.begin() + 15),
              (Args{"-i", "./live.mkv", "-i", "./cover.jpg", "-itsoffset", "3.433000", "-i", "./cover.jpg",
                    "-itsoffset", "7.877000", "-i", "./cover.jpg"}));
    EXPECT_EQ(coverMaps(each), (Args{"1:0", "2:0", "3:0"}));
}

TEST(SplitArgs, ASurroundTrackEncodedBecomesStereoInEveryPiece) {
    // Gives the option and value that follow each bitrate: "-b:a 128k -ac 2" yields "-ac 2". There
    // is one entry for each encoded piece, so three entries show that no piece was missed.
    auto optionAfterBitrate = [](const std::vector<std::string>& args) {
        std::vector<std::string> after;
        for (std::size_t i = 0; i + 2 < args.size(); ++i) {
            if (args[i] == "-b:a") after.push_back(args[i + 2] + " " + args[i + 3]);
        }
        return after;
    };
    using Args = std::vector<std::string>;
    SplitRequest encoded = threePieces(false);
    encoded.downmix = true;
    EXPECT_EQ(optionAfterBitrate(splitArgs(encoded)), (Args{"-ac 2", "-ac 2", "-ac 2"}));
    // Stereo and mono keep their channels: no "-ac" at all.
    EXPECT_EQ(optionAfterBitrate(splitArgs(threePieces(false))),
              (Args{"-map_metadata:s:a 0:s:1", "-map_metadata:s:a 0:s:1", "-map_metadata:s:a 0:s:1"}));
    // A copied track is never touched.
    SplitRequest copied = threePieces(true);
    copied.downmix = true;
    const Args copyArgs = splitArgs(copied);
    // Counts over the whole list, because copied pieces have no -b:a for the lambda to find.
    EXPECT_EQ(std::count(copyArgs.begin(), copyArgs.end(), "-ac"), 0);
}

// Anything below a microsecond is cut off, not rounded: 185'500'000'999 ns would round to
// 185.500001 but is written 185.500000. Hours aren't split off either, so 3 h becomes 10800
// seconds.
TEST(SplitArgs, SecondsAreWrittenToTheMicrosecond) {
    EXPECT_EQ(ffmpegSeconds(std::chrono::nanoseconds(0)), "0.000000");
    EXPECT_EQ(ffmpegSeconds(std::chrono::nanoseconds(185'500'000'999)), "185.500000");
    EXPECT_EQ(ffmpegSeconds(std::chrono::hours(3)), "10800.000000");
}

}  // namespace
