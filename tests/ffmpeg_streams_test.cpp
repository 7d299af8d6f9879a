/*
 * Checks how FFmpeg's listing of an input is turned into sound tracks. Single lines go through
 * parseAudioStreamLine and layout names through channelsOfLayout. Whole outputs go line by line
 * through an InputListing, which carries state from one line to the next and so needs them in
 * FFmpeg's order. Tracks are compared as one short text made by describe, so a failure shows the
 * fields side by side.
 */
#include "ffmpeg/ffmpeg_streams.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"

namespace {

// Gives a text such as "1 [und] aac [LC] 1 default". Empty brackets mean that the line gave no
// language or profile, and "none" that it gave no track.
std::string describe(const std::optional<AudioTrack>& track) {
    if (!track) return "none";
    return std::to_string(track->index) + " [" + track->language + "] " + track->codec + " [" + track->profile + "] " +
           std::to_string(track->channels) + (track->isDefault ? " default" : "");
}

// Lines as FFmpeg 5.1 prints them for clips made with it (leading spaces
// trimmed, as the reader gets them).
TEST(AudioStreamLine, RealFFmpegLines) {
    struct LineCase {
        const char* source;
        std::string line;
        std::string expected;
    };
    // Several bracketed parts look alike and must be kept apart. The [0x2] after the index is not
    // the language, and a part with a slash, such as (mp4a / 0x6134706D), is not the profile, so
    // mp3 and pcm_s16le end up with empty brackets. Of the closing flags, (default) is noted and
    // (forced) is not. Channels come from the layout: 5.1(side) is 6.
    const std::vector<LineCase> cases = {
        {"mp4", "Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s (default)",
         "1 [und] aac [LC] 1 default"},
        {"mkv, default flag", "Stream #0:2(jpn): Audio: aac (LC), 44100 Hz, mono, fltp (default)",
         "2 [jpn] aac [LC] 1 default"},
        {"mkv", "Stream #0:1(chi): Audio: aac (LC), 44100 Hz, mono, fltp", "1 [chi] aac [LC] 1"},
        {"mkv, ac3 5.1", "Stream #0:1(eng): Audio: ac3, 44100 Hz, 5.1(side), fltp, 448 kb/s (default)",
         "1 [eng] ac3 [] 6 default"},
        {"mkv, forced flac", "Stream #0:3(chi): Audio: flac, 44100 Hz, mono, s16 (forced)", "3 [chi] flac [] 1"},
        {"mkv, stereo", "Stream #0:2(jpn): Audio: aac (LC), 44100 Hz, stereo, fltp", "2 [jpn] aac [LC] 2"},
        {"ts", "Stream #0:1[0x101]: Audio: aac (LC) ([15][0][0][0] / 0x000F), 44100 Hz, mono, fltp, 71 kb/s",
         "1 [] aac [LC] 1"},
        {"avi with mp3", "Stream #0:1: Audio: mp3 (U[0][0][0] / 0x0055), 44100 Hz, mono, fltp, 64 kb/s",
         "1 [] mp3 [] 1"},
        {"webm with opus", "Stream #0:1: Audio: opus, 48000 Hz, mono, fltp", "1 [] opus [] 1"},
        {"adts", "Stream #0:0: Audio: aac (LC), 44100 Hz, mono, fltp, 72 kb/s", "0 [] aac [LC] 1"},
        {"mp4 7.1",
         "Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, 7.1, fltp, 472 kb/s (default)",
         "0 [und] aac [LC] 8 default"},
        {"wav", "Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, 3.0, s16, 2116 kb/s",
         "0 [] pcm_s16le [] 3"},
        {"wav without a channel mask",
         "Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, 6 channels, s16, 4608 kb/s",
         "0 [] pcm_s16le [] 6"},
        {"HE-AAC",
         "Stream #0:1[0x2](jpn): Audio: aac (HE-AAC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 48 kb/s (default)",
         "1 [jpn] aac [HE-AAC] 2 default"},
        // Not sound, not input 0, not a stream of the listing.
        {"video", "Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p(tv, progressive), 64x48, 10 fps", "none"},
        {"second input", "Stream #1:0: Audio: aac (LC), 44100 Hz, mono, fltp", "none"},
        {"mapping", "Stream #0:2 -> #0:0 (aac (native) -> aac (native))", "none"},
        {"guess", "Guessed Channel Layout for Input Stream #0.0 : stereo", "none"},
        {"cut short", "Stream #0:1(jpn): Audio:", "none"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(describe(parseAudioStreamLine(c.line)), c.expected) << c.source << ": " << c.line;
    }
}

TEST(AudioStreamLine, ChannelCountsOfLayoutNames) {
    // The numbers around the point are added, so 22.2 gives 24, and a suffix such as (side) is
    // ignored. 0 stands for a count that cannot be told: an unknown or empty name, no digit after
    // the point, or a number too large for an int.
    const std::vector<std::pair<std::string, int>> cases = {
        {"mono", 1},        {"stereo", 2}, {"2.1", 3},       {"quad(side)", 4},   {"5.1(side)", 6},
        {"7.1", 8},         {"22.2", 24},  {"hexagonal", 6}, {"12 channels", 12}, {"downmix", 2},
        {"ambisonic 1", 0}, {"", 0},       {"5.", 0},        {"99999999999.1", 0}};
    for (const auto& [layout, channels] : cases) EXPECT_EQ(channelsOfLayout(layout), channels) << layout;
}

// Text after the last newline is dropped, so the texts passed in have to end with one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // The stored string is built while the substr temporary still exists, so the text
        // trimSpace returns may refer to it.
        lines.emplace_back(trimSpace(text.substr(start, end - start)));
    }
    return lines;
}

TEST(InputListing, KeepsTheSoundTracksOfTheInputOnly) {
    // A real conversion's standard error: the output's own stream line must
    // not count as a track of the input.
    const std::string stderrText =
        "Input #0, matroska,webm, from 'a.mkv':\n"
        "  Metadata:\n"
        "    ENCODER         : Lavf59.27.100\n"
        "  Duration: 00:00:03.02, start: 0.000000, bitrate: 177 kb/s\n"
        "  Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p(tv, progressive), 64x48 [SAR 1:1 DAR 4:3], 10 fps, 10 "
        "tbr, 1k tbn\n"
        "    Metadata:\n"
        "      ENCODER         : Lavc59.37.100 mpeg4\n"
        "  Stream #0:1(chi): Audio: aac (LC), 44100 Hz, mono, fltp\n"
        "    Metadata:\n"
        "      DURATION        : 00:00:03.023000000\n"
        "  Stream #0:2(jpn): Audio: aac (LC), 44100 Hz, mono, fltp (default)\n"
        "  Program 2\n"
        "  Stream #0:2(jpn): Audio: aac (LC), 44100 Hz, mono, fltp (default)\n"
        "Stream mapping:\n"
        "  Stream #0:2 -> #0:0 (aac (native) -> aac (native))\n"
        "Output #0, mp4, to 'o.m4a':\n"
        "  Stream #0:0(jpn): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s (default)\n";
    // The output's line for #0:0 would pass parseAudioStreamLine on its own; the listing leaves it
    // out because the input's part is over by then.
    InputListing listing;
    for (const std::string& line : linesOf(stderrText)) listing.line(line);
    EXPECT_TRUE(listing.sawInput);
    // Stream #0:2 is printed again under the program but counts once, so there are two tracks and
    // not three.
    ASSERT_EQ(listing.tracks.size(), 2u);
    EXPECT_EQ(describe(listing.tracks[0]), "1 [chi] aac [LC] 1");
    EXPECT_EQ(describe(listing.tracks[1]), "2 [jpn] aac [LC] 1 default");
}

TEST(InputListing, AnInputFFmpegCouldNotOpenIsNotListed) {
    // Neither line begins an "Input #0" listing, so sawInput stays false.
    InputListing listing;
    for (const std::string& line :
         linesOf("[matroska,webm @ 0x55d] EBML header parsing failed\nbad.mkv: Invalid data found when processing "
                 "input\n")) {
        listing.line(line);
    }
    EXPECT_FALSE(listing.sawInput);
    EXPECT_TRUE(listing.tracks.empty());

    // A fresh listing is needed, as the state is kept between lines. Here the input was opened but
    // has only video: sawInput is what tells a file without sound from one that could not be read,
    // since tracks is empty in both.
    InputListing silent;
    for (const std::string& line :
         linesOf("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'silent.mp4':\n  Stream #0:0[0x1](und): Video: mpeg4 "
                 "(Simple Profile) (mp4v / 0x7634706D), yuv420p, 64x48, 31 kb/s, 10 fps (default)\nAt least one "
                 "output file must be specified\n")) {
        silent.line(line);
    }
    EXPECT_TRUE(silent.sawInput);
    EXPECT_TRUE(silent.tracks.empty());
}

}  // namespace
