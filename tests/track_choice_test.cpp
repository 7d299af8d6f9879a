/*
 * Checks how a user's track choice is parsed and how it then picks one sound track from a file's
 * list. parseTrackChoice gives a number, a list of languages or nothing; chooseTrack takes that
 * with the tracks and gives a track or a reason worded for the user. The helpers build tracks with
 * common defaults and reduce results to a string or an index. The last test covers which codecs
 * can be copied into MP4 unchanged.
 */
#include "convert/track_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expected_facts.h"

namespace {

// Puts the three outcomes into one string, so a table can hold them. The "#" keeps a number apart
// from a language list.
std::string shown(const std::optional<TrackChoice>& choice) {
    if (!choice) return "refused";
    // Zero is never a valid choice, so a number above 0 marks a choice by number; otherwise the
    // languages hold it.
    if (choice->number > 0) return "#" + std::to_string(choice->number);
    std::string list;
    for (const std::string& language : choice->languages) list += (list.empty() ? "" : ",") + language;
    return list;
}

TEST(ParseTrackChoice, ANumberFromOneOrTwoAndThreeLetterCodes) {
    // Spaces around an item and upper case are accepted, and "010" is read as decimal 10. One bad
    // or empty item refuses the whole text, as does mixing a number with a language.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "#1"},
        {" 2 ", "#2"},
        {"010", "#10"},
        {"jpn", "jpn"},
        {"JA", "ja"},
        {"jpn,chi", "jpn,chi"},
        {" jpn , zh ", "jpn,zh"},
        {"0", "refused"},
        {"00", "refused"},
        {"-1", "refused"},
        {"x1", "refused"},
        {"1x", "refused"},
        {"x", "refused"},
        {"japanese", "refused"},
        {"jpn,", "refused"},
        {",jpn", "refused"},
        {"jpn,,chi", "refused"},
        {"jpn chi", "refused"},
        {"", "refused"},
        {" ", "refused"},
        {"2,jpn", "refused"},
        {"日本", "refused"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(shown(parseTrackChoice(text)), expected) << "[" << text << "]";
}

// The defaults describe an ordinary stereo AAC track, so a test names only what matters to it.
AudioTrack track(int index, std::string language, int channels = 2, bool isDefault = false, std::string codec = "aac",
                 std::string profile = "LC") {
    return AudioTrack{index, std::move(language), std::move(codec), std::move(profile), channels, isDefault};
}

int chosenIndex(const std::vector<AudioTrack>& tracks, const std::string& choice) {
    // An empty text stands for no choice at all. Any other text passed here must parse, since a
    // refused one would also reach chooseTrack as no choice.
    auto chosen = chooseTrack(tracks, choice.empty() ? std::nullopt : parseTrackChoice(choice));
    // The message is built only on failure, so error() is not called on a result that holds a
    // track.
    EXPECT_TRUE(chosen.has_value()) << choice << ": " << chosen.error();
    return chosen ? chosen->index : -1;
}

TEST(ChooseTrack, WithoutAChoiceFFmpegsOwnPick) {
    // The default flag first, then the most channels, then the earlier track.
    EXPECT_EQ(chosenIndex({track(1, "chi"), track(2, "jpn", 2, true)}, ""), 2);
    EXPECT_EQ(chosenIndex({track(1, "chi", 2), track(2, "jpn", 6)}, ""), 2);
    // The default flag outweighs channels: a mono default track wins over one with six.
    EXPECT_EQ(chosenIndex({track(1, "chi", 6, false), track(2, "jpn", 1, true)}, ""), 2);
    EXPECT_EQ(chosenIndex({track(3, "chi"), track(5, "jpn")}, ""), 3);
    // When both carry the flag, the channel count decides between them.
    EXPECT_EQ(chosenIndex({track(1, "", 2, true), track(2, "", 6, true)}, ""), 2);
}

TEST(ChooseTrack, ByNumberAmongTheSoundTracks) {
    const std::vector<AudioTrack> tracks = {track(1, "chi"), track(2, "jpn", 2, true)};
    EXPECT_EQ(chosenIndex(tracks, "1"), 1);
    EXPECT_EQ(chosenIndex(tracks, "2"), 2);
    // The number counts sound tracks from 1 and is not the stream index. The reason gives how many
    // there are, lists them and names the number asked for.
    EXPECT_EQ(chooseTrack(tracks, parseTrackChoice("3")).error(), missingTrackNumberReason(2, "1: chi, 2: jpn", 3));
    // Stream 4 is the only sound track, so it is listed as 1.
    EXPECT_EQ(chooseTrack({track(4, "")}, parseTrackChoice("2")).error(),
              missingTrackNumberReason(1, "1: 未标语言", 2));
}

TEST(ChooseTrack, ByLanguagesTriedInOrder) {
    const std::vector<AudioTrack> tracks = {track(1, "chi", 2, true), track(2, "jpn"), track(3, "jpn", 6),
                                            track(4, "eng")};
    EXPECT_EQ(chosenIndex(tracks, "jpn"), 3);  // among its tracks, the most channels
    EXPECT_EQ(chosenIndex(tracks, "ja"), 3);
    // No track is Korean, so the next language is tried; "en" matches the track labelled "eng"
    // before "zh" gets its turn.
    EXPECT_EQ(chosenIndex(tracks, "kor,en,zh"), 4);
    // "zho" and "chi" are two codes for the same language, so either finds the track.
    EXPECT_EQ(chosenIndex(tracks, "zho,jpn"), 1);
    // Two tracks are Japanese, but the reason names each language once.
    EXPECT_EQ(chooseTrack(tracks, parseTrackChoice("kor")).error(), missingLanguageReason("kor", "chi, jpn, eng"));
    // An empty label and "und" both mean unlabelled and are also listed once.
    EXPECT_EQ(chooseTrack({track(1, "und"), track(2, ""), track(3, "und")}, parseTrackChoice("jpn,zh")).error(),
              missingLanguageReason("jpn 或 zh", "未标语言"));
}

// Nothing says the only track is in another language: it is the one.
TEST(ChooseTrack, AnUnlabelledOnlyTrackServesAnyLanguage) {
    for (const std::string label : {"", "und"}) {
        EXPECT_EQ(chosenIndex({track(3, label)}, "jpn"), 3) << label;
        auto chosen = chooseTrack({track(3, label)}, parseTrackChoice("jpn,zh"));
        ASSERT_TRUE(chosen) << label;
        // The choice succeeds, but the caller can still learn that the language was not confirmed.
        EXPECT_TRUE(takenWithoutLanguage(parseTrackChoice("jpn,zh"), *chosen)) << label;
    }
    // A labelled one, several unlabelled ones, or a number: as before.
    EXPECT_EQ(chooseTrack({track(1, "chi")}, parseTrackChoice("jpn")).error(), missingLanguageReason("jpn", "chi"));
    // With two unlabelled tracks there is no telling which one is meant, so the choice fails.
    EXPECT_EQ(chooseTrack({track(1, ""), track(2, "")}, parseTrackChoice("jpn")).error(),
              missingLanguageReason("jpn", "未标语言"));
    // This is false when the label matches, when a number was given and when there was no choice,
    // as no language was then left in doubt.
    EXPECT_FALSE(takenWithoutLanguage(parseTrackChoice("jpn"), track(1, "jpn")));
    EXPECT_FALSE(takenWithoutLanguage(parseTrackChoice("1"), track(1, "")));
    EXPECT_FALSE(takenWithoutLanguage(std::nullopt, track(1, "")));
}

// Codec and profile must both match. An unknown profile is not taken for LC, and "aac_latm" is a
// different codec name although its profile is LC.
TEST(CopiesIntoMp4, OnlyAacLcAndHe) {
    EXPECT_TRUE(copiesIntoMp4(track(1, "", 2, false, "aac", "LC")));
    EXPECT_TRUE(copiesIntoMp4(track(1, "", 2, false, "aac", "HE-AAC")));
    EXPECT_TRUE(copiesIntoMp4(track(1, "", 2, false, "aac", "HE-AACv2")));
    EXPECT_FALSE(copiesIntoMp4(track(1, "", 2, false, "aac", "Main")));
    EXPECT_FALSE(copiesIntoMp4(track(1, "", 2, false, "aac", "")));
    EXPECT_FALSE(copiesIntoMp4(track(1, "", 2, false, "aac_latm", "LC")));
    EXPECT_FALSE(copiesIntoMp4(track(1, "", 2, false, "opus", "")));
    EXPECT_EQ(codecName(track(1, "", 2, false, "aac", "Main")), "aac (Main)");
    EXPECT_EQ(codecName(track(1, "", 2, false, "mp3", "")), "mp3");
}

}  // namespace
