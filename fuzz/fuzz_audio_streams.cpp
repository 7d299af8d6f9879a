// The look at an input: arbitrary bytes as FFmpeg's listing of the input's
// streams, read line by line into its sound tracks, and a -track value
// chosen against them and turned into the pick a run maps.
//
// Input: the -track value up to the first NUL (none when there is no NUL),
// then the bytes FFmpeg wrote.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/language_codes.h"
#include "base/text.h"
#include "convert/input_look.h"
#include "convert/track_choice.h"
#include "ffmpeg/ffmpeg_streams.h"
#include "ffmpeg/input_listing.h"
#include "fuzz_support.h"

namespace {

// The entry point splits off the -track value, then hands each non-blank line to three readers
// side by side: parseAudioStreamLine, an InputListing and a ListingReader. A line that parses goes
// through the round trip at once, while the gathered tracks wait until the last line has been
// read. checkChoice then restates the selection rules on its own and holds chooseTrack to them.
// checkLook takes chooseTrack's answer as given and holds lookAtTracks to it. Both compare against
// one optional choice, where no value means that none was typed.
bool sameTrack(const AudioTrack& a, const AudioTrack& b) {
    return a.index == b.index && a.language == b.language && a.codec == b.codec && a.profile == b.profile &&
           a.channels == b.channels && a.isDefault == b.isDefault;
}

// Admits 1 to 39 ASCII letters, digits, underscores and hyphens, so a field can hold none of the
// brackets, commas, colons or spaces that separate the parts of a stream line.
bool plainWord(std::string_view text) {
    return !text.empty() && text.size() < 40 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// A track with plain fields, written as FFmpeg writes one, reads back as it was.
void checkRoundTrip(const AudioTrack& track) {
    // Other tracks are passed over, not failed. Language and profile may be empty because their
    // brackets are then left out, but a codec and at least one channel are needed to write the
    // line.
    if (!plainWord(track.codec) || (!track.language.empty() && !plainWord(track.language)) ||
        (!track.profile.empty() && !plainWord(track.profile)) || track.channels < 1) {
        return;
    }
    std::string line = "Stream #0:" + std::to_string(track.index);
    if (!track.language.empty()) line += "(" + track.language + ")";
    line += ": Audio: " + track.codec;
    if (!track.profile.empty()) line += " (" + track.profile + ")";
    // Index 1, eng, aac, LC and 2 channels give "Stream #0:1(eng): Audio: aac (LC) (mp4a /
    // 0x6134706D), 48000 Hz, 2 channels, ...". Without a profile the mp4a bracket follows the
    // codec directly and must not be read back as one.
    line += " (mp4a / 0x6134706D), 48000 Hz, " + std::to_string(track.channels) + " channels, fltp, 128 kb/s";
    if (track.isDefault) line += " (default)";
    auto again = parseAudioStreamLine(line);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(sameTrack(*again, track));
}

// Needs at least one track: with no choice a pick is demanded outright, which an empty list cannot
// give.
void checkChoice(const std::vector<AudioTrack>& tracks, const std::optional<TrackChoice>& choice) {
    auto chosen = chooseTrack(tracks, choice);
    const auto isOneOfThem = [&](const AudioTrack& t) {
        return std::any_of(tracks.begin(), tracks.end(), [&](const AudioTrack& other) { return sameTrack(t, other); });
    };
    if (!choice) {
        FUZZ_CHECK(chosen.has_value() && isOneOfThem(*chosen));
        const bool anyDefault =
            std::any_of(tracks.begin(), tracks.end(), [](const AudioTrack& t) { return t.isDefault; });
        // The default flag outranks the channel count: a default track with 2 channels beats a
        // plain one with 6, and channels decide only among tracks with the same flag. A tie may go
        // either way.
        FUZZ_CHECK(chosen->isDefault == anyDefault);
        for (const AudioTrack& t : tracks)
            FUZZ_CHECK(t.isDefault != chosen->isDefault || t.channels <= chosen->channels);
        return;
    }
    if (choice->number > 0) {
        // The number is a position in the list counted from 1, not a stream index: with two
        // tracks, 2 means tracks[1] and 3 must fail.
        const bool exists = static_cast<std::size_t>(choice->number) <= tracks.size();
        FUZZ_CHECK(chosen.has_value() == exists);
        if (exists) FUZZ_CHECK(sameTrack(*chosen, tracks[static_cast<std::size_t>(choice->number) - 1]));
        return;
    }
    // The first language any track has decides.
    std::optional<std::string> deciding;
    // The order of the wish list outranks the order of the tracks: jpn then eng picks the jpn
    // track even when an eng track comes first.
    for (const std::string& language : choice->languages) {
        if (std::any_of(tracks.begin(), tracks.end(), [&](const AudioTrack& t) {
                return !t.language.empty() && sameLanguage(t.language, language);
            })) {
            deciding = language;
            break;
        }
    }
    // A file whose only track has no language label gives that track.
    const bool lone = tracks.size() == 1 && (tracks[0].language.empty() || tracks[0].language == "und");
    FUZZ_CHECK(chosen.has_value() == (deciding.has_value() || lone));
    // Any track in the deciding language passes; which of several is taken is left open here.
    if (chosen && deciding) FUZZ_CHECK(isOneOfThem(*chosen) && sameLanguage(chosen->language, *deciding));
    if (chosen && !deciding) FUZZ_CHECK(sameTrack(*chosen, tracks[0]));
    if (!chosen) FUZZ_CHECK(!chosen.error().empty());
}

// The pick maps a sound track that exists, copies only what MP4 carries,
// and fails exactly when the choice finds nothing.
void checkLook(const std::vector<AudioTrack>& tracks, const std::optional<TrackChoice>& choice) {
    for (bool copy : {false, true}) {
        Job job{"a.mkv", "a.m4a", "128k"};
        job.copyAac = copy;
        job.track = choice;
        const LookResult look = lookAtTracks(job, tracks);
        // The empty list is ruled out first, so chooseTrack is not called on it here.
        const bool found = !tracks.empty() && chooseTrack(tracks, choice).has_value();
        FUZZ_CHECK((look.outcome == ConvertOutcome::landed) == found);
        if (!found) {
            FUZZ_CHECK(!look.error.empty() && !look.track);
            continue;
        }
        FUZZ_CHECK(look.track && look.pick.track >= 0 && static_cast<std::size_t>(look.pick.track) < tracks.size());
        FUZZ_CHECK(look.pick.copy == (copy && copiesIntoMp4(*look.track)));
        // The pick is the track's rank among the sound tracks by stream index: with sound at
        // indexes 1 and 3, the track at index 3 has pick 1.
        const int earlier = static_cast<int>(std::count_if(
            tracks.begin(), tracks.end(), [&](const AudioTrack& t) { return t.index < look.track->index; }));
        FUZZ_CHECK(look.pick.track == earlier);
        if (choice && choice->number > 0) FUZZ_CHECK(look.pick.track == choice->number - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<std::string_view> value;
    if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        // A NUL as the first byte gives an empty value, which still goes to parseTrackChoice,
        // unlike no value at all.
        value = bytes.substr(0, nul);
        bytes.remove_prefix(nul + 1);
    }

    InputListing listing;
    ListingReader watch;
    bool completed = false;
    while (!bytes.empty()) {
        std::size_t end = bytes.find_first_of("\r\n");
        std::string_view line = trimSpace(bytes.substr(0, end));
        if (!line.empty()) {
            auto track = parseAudioStreamLine(line);
            FUZZ_CHECK(!track || line.starts_with("Stream #0:"));
            if (track) {
                FUZZ_CHECK(track->index >= 0 && track->channels >= 0 && !track->codec.empty());
                checkRoundTrip(*track);
            }
            listing.line(line);
            FUZZ_CHECK(!listing.inInput || listing.sawInput);
            // Once complete, a listing stays as it was.
            const std::size_t known = watch.facts().tracks.size();
            watch.line(line);
            const bool complete = watch.complete();
            FUZZ_CHECK(!completed || (complete && watch.facts().tracks.size() == known));
            completed = complete;
        }
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would not end.
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }

    std::optional<TrackChoice> choice;
    if (value) {
        choice = parseTrackChoice(*value);
        if (!choice) return 0;
        FUZZ_CHECK(choice->number > 0 || !choice->languages.empty());
        for (const std::string& language : choice->languages) {
            FUZZ_CHECK(language.size() >= 2 && language.size() <= 3);
            // Taking the key of a key must change nothing.
            FUZZ_CHECK(sameLanguage(language, language) && languageKey(language) == languageKey(languageKey(language)));
        }
    }
    // checkLook copes with an empty list itself; checkChoice does not.
    if (!listing.tracks.empty()) checkChoice(listing.tracks, choice);
    checkLook(watch.facts().tracks, choice);
    return 0;
}
