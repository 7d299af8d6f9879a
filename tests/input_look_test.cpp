/*
 * Checks how a job's sound track is picked, first as a guess from the job alone (firstPick), then
 * from the tracks the input turned out to have (lookAtTracks), and how FFmpeg's printed listing is
 * read into facts. A look gives either a pick with its track or a reason for failing.
 * ListingReader takes FFmpeg's lines one by one in printed order, since what a line means depends
 * on the section it stands in. Tracks, jobs and lines are written by hand here, so no FFmpeg runs.
 */
#include "convert/input_look.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expected_facts.h"
#include "ffmpeg/input_listing.h"

namespace {

// index is the stream's number in the file, video included: the film's first sound track has index
// 1 but is pick 0.
AudioTrack lookedTrack(int index, std::string language, std::string codec = "aac", std::string profile = "LC",
                       bool isDefault = false) {
    AudioTrack t;
    t.index = index;
    t.language = std::move(language);
    t.codec = std::move(codec);
    t.profile = std::move(profile);
    t.channels = 2;
    t.isDefault = isDefault;
    return t;
}

Job jobWith(bool copy, std::optional<TrackChoice> choice) {
    Job job{"a.mkv", "a.m4a", "128k"};
    job.copyAac = copy;
    job.track = std::move(choice);
    return job;
}

// With the tracks still unknown, number 3 becomes pick 2, a language list can only guess the first
// track, and the copy flag follows the job whatever the codec will be.
TEST(FirstPick, TheFirstSoundTrackOrTheNumberAsked) {
    EXPECT_EQ(firstPick(jobWith(true, std::nullopt)), (StreamPick{0, true}));
    EXPECT_EQ(firstPick(jobWith(false, TrackChoice{3, {}})), (StreamPick{2, false}));
    EXPECT_EQ(firstPick(jobWith(true, TrackChoice{0, {"jpn", "chi"}})), (StreamPick{0, true}));
}

TEST(LookAtTracks, ThePickCountsSoundTracksInStreamOrder) {
    const std::vector<AudioTrack> film = {lookedTrack(1, "chi", "aac", "LC", true), lookedTrack(2, "jpn", "opus", "")};
    // An MPEG-TS with two programs lists its second program's track first.
    const std::vector<AudioTrack> programs = {lookedTrack(4, "eng"), lookedTrack(3, "jpn", "aac", "HE-AAC")};
    struct LookCase {
        const char* name;
        std::vector<AudioTrack> tracks;
        Job job;
        StreamPick pick;
        std::string language;
    };
    // A pick is a position, from 0, among the sound tracks sorted by index. In programs, index 3
    // (jpn) is position 0 and index 4 (eng) position 1, though eng is listed first. "ja" has to
    // match a track labelled "jpn", and Opus clears the copy flag the job asked for.
    const std::vector<LookCase> cases = {
        {"FFmpeg's own pick, copied", film, jobWith(true, std::nullopt), {0, true}, "chi"},
        {"a number, encoded without -copy", film, jobWith(false, TrackChoice{2, {}}), {1, false}, "jpn"},
        {"opus with -copy is encoded", film, jobWith(true, TrackChoice{0, {"ja"}}), {1, false}, "jpn"},
        {"stream order, not listing order", programs, jobWith(true, TrackChoice{0, {"jpn"}}), {0, true}, "jpn"},
        {"the number in stream order", programs, jobWith(false, TrackChoice{2, {}}), {1, false}, "eng"},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        LookResult look = lookAtTracks(c.job, c.tracks);
        ASSERT_EQ(look.outcome, ConvertOutcome::landed) << look.error;
        EXPECT_EQ(look.pick, c.pick);
        // Asserted, not expected, because the next line dereferences track.
        ASSERT_TRUE(look.track);
        EXPECT_EQ(look.track->language, c.language);
    }
}

TEST(LookAtTracks, AFileWithoutWhatWasAskedFailsNamingWhatItHas) {
    const std::vector<AudioTrack> film = {lookedTrack(1, "chi"), lookedTrack(2, "jpn")};
    struct FailCase {
        std::vector<AudioTrack> tracks;
        Job job;
        std::string error;
    };
    // The reason offers what could have been asked for: numbers with languages when a number is
    // missing, languages alone when a language is.
    const std::vector<FailCase> cases = {
        {{}, jobWith(true, std::nullopt), noAudioReason},
        {film, jobWith(false, TrackChoice{3, {}}), missingTrackNumberReason(2, "1: chi, 2: jpn", 3)},
        {film, jobWith(true, TrackChoice{0, {"kor"}}), missingLanguageReason("kor", "chi, jpn")},
    };
    for (const FailCase& c : cases) {
        LookResult look = lookAtTracks(c.job, c.tracks);
        EXPECT_EQ(look.outcome, ConvertOutcome::failed);
        EXPECT_EQ(look.error, c.error);
        EXPECT_FALSE(look.track);
    }
}

TEST(ListingReader, CompleteWhenWhatFollowsInputZeroBegins) {
    // The line ahead of Input #0 must not count as the input, and the DURATION tag of 3.023 s must
    // not replace the header's 3.02 s.
    const std::vector<std::string> before = {
        "[mov,mp4 @ 0x1] stream 0, timescale not set",
        "Input #0, matroska,webm, from 'a.mkv':",
        "  Duration: 00:00:03.02, start: 0.000000, bitrate: 177 kb/s",
        "  Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p, 64x48",
        "  Stream #0:1(chi): Audio: aac (LC), 44100 Hz, mono, fltp (default)",
        "    Metadata:",
        "      DURATION        : 00:00:03.023000000",
        "  Stream #0:2(jpn): Audio: aac (LC), 44100 Hz, mono, fltp",
    };
    for (const std::string end :
         {"Output #0, mp4, to 'a.m4a.part':", "Stream mapping:", "Input #1, image2, from 'c'"}) {
        SCOPED_TRACE(end);
        ListingReader reader;
        for (const std::string& line : before) {
            reader.line(line);
            EXPECT_FALSE(reader.complete()) << line;
        }
        reader.line(end);
        EXPECT_TRUE(reader.complete());
        // Later lines change nothing.
        reader.line("  Stream #0:3(eng): Audio: aac (LC), 44100 Hz, mono, fltp");
        const InputFacts facts = reader.facts();
        ASSERT_EQ(facts.tracks.size(), 2u);
        EXPECT_EQ(facts.tracks[1].language, "jpn");
        EXPECT_EQ(facts.details.duration, std::chrono::milliseconds(3020));
    }
    // Without an Input #0 line there is no listing to end, so a line that would otherwise end it
    // completes nothing.
    ListingReader unopened;
    unopened.line("a.mkv: Invalid data found when processing input");
    unopened.line("Stream mapping:");
    EXPECT_FALSE(unopened.complete());
    EXPECT_FALSE(unopened.facts().listed);
}

// The output's own stream line looks like an input's and must not be taken for a mapping.
TEST(ListingReader, TheMappingNamesWhatTheFirstOutputTakes) {
    ListingReader reader;
    for (const char* line :
         {"Input #0, matroska,webm, from 'two.mkv':", "  Stream #0:0: Audio: aac (LC), 44100 Hz, mono, fltp",
          "  Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp (default)",
          "Output #0, mp4, to 'out.part':", "  Stream #0:0: Audio: aac (LC), 44100 Hz, mono"}) {
        reader.line(line);
        EXPECT_FALSE(reader.mapped()) << line;
    }
    reader.line("Stream mapping:");
    // mappedAudio is the source that goes to #0:0; the next line, which fills #0:1, must not
    // replace it.
    reader.line("  Stream #0:1 -> #0:0 (copy)");
    reader.line("  Stream #0:0 -> #0:1 (copy)");
    EXPECT_EQ(reader.facts().mappedAudio, "0:1");
}

}  // namespace
