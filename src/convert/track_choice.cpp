/*
 * Reads the user's track choice, a number or a list of languages, and picks the matching sound
 * track from a listing. A missing choice falls back on FFmpeg's own preference, which also settles
 * between several tracks of one language. A choice that cannot be met returns a message listing
 * what the source has. Small helpers tell whether a track can be copied into MP4 and how its codec
 * is shown.
 */
#include "convert/track_choice.h"

#include <algorithm>

#include "base/formatting.h"
#include "base/language_codes.h"
#include "base/text.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// FFmpeg's own pick: a default flag outweighs any number of channels, and
// the earlier track wins a tie.
const AudioTrack* ffmpegPick(const std::vector<const AudioTrack*>& candidates) {
    const AudioTrack* best = nullptr;
    for (const AudioTrack* track : candidates) {
        // Strict comparisons keep the earlier track: of 2, 6 and 6 channels with no default flag,
        // the second is taken. An empty list gives null.
        if (best == nullptr || track->isDefault > best->isDefault ||
            (track->isDefault == best->isDefault && track->channels > best->channels)) {
            best = track;
        }
    }
    return best;
}

std::string languageShown(const AudioTrack& track) { return hasLanguage(track) ? track.language : "未标语言"; }

std::string trackList(const std::vector<AudioTrack>& tracks) {
    std::string list;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(i + 1) + ": " + languageShown(tracks[i]);
    }
    return list;
}

// Names each language once, in track order: eng, deu, eng gives "eng, deu".
std::string languagesPresent(const std::vector<AudioTrack>& tracks) {
    std::vector<std::string> seen;
    for (const AudioTrack& track : tracks) {
        std::string shown = languageShown(track);
        if (std::find(seen.begin(), seen.end(), shown) == seen.end()) seen.push_back(shown);
    }
    std::string list;
    for (const std::string& language : seen) list += (list.empty() ? "" : ", ") + language;
    return list;
}

}  // namespace

// "und" is the container's word for a track nobody labelled.
bool hasLanguage(const AudioTrack& track) { return !track.language.empty() && track.language != "und"; }

std::optional<TrackChoice> parseTrackChoice(std::string_view text) {
    std::string_view value = trimSpace(text);
    TrackChoice choice;
    // Digits alone are a track number; everything else, empty text included, is read as language
    // codes below.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
        long number = 0;
        for (char c : value) {
            // The cap is applied at each digit, so a long number cannot overflow: "99999999" stops
            // at 1000000 and is later refused as a track that does not exist.
            number = std::min(number * 10 + (c - '0'), 1'000'000L);
        }
        if (number < 1) return std::nullopt;
        choice.number = static_cast<int>(number);
        return choice;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = value.find(',', start);
        std::string_view code = trimSpace(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        // An empty entry fails here as well, so "eng,,deu" or a trailing comma refuses the whole
        // text.
        if (code.size() < 2 || code.size() > 3 || !std::all_of(code.begin(), code.end(), isLetter)) {
            return std::nullopt;
        }
        choice.languages.push_back(toLowerASCII(code));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return choice;
}

// Without a choice the list must not be empty, as the pick is dereferenced unchecked; splitTrack
// makes sure of that before it calls.
std::expected<AudioTrack, std::string> chooseTrack(const std::vector<AudioTrack>& tracks,
                                                   const std::optional<TrackChoice>& choice) {
    if (!choice) {
        std::vector<const AudioTrack*> all;
        for (const AudioTrack& track : tracks) all.push_back(&track);
        return *ffmpegPick(all);
    }
    // Zero means that no number was given, since parsing refuses "0"; the languages decide then.
    if (choice->number > 0) {
        if (static_cast<std::size_t>(choice->number) <= tracks.size())
            return tracks[static_cast<std::size_t>(choice->number - 1)];
        return std::unexpected(formatText("源文件只有 %d 条音轨（%s），没有第 %d 条", static_cast<int>(tracks.size()),
                                          trackList(tracks).c_str(), choice->number));
    }
    // The order of the languages is the order of preference: with "deu,eng" a German track wins
    // even when an English one carries the default flag.
    for (const std::string& language : choice->languages) {
        std::vector<const AudioTrack*> matching;
        for (const AudioTrack& track : tracks) {
            if (!track.language.empty() && sameLanguage(track.language, language)) matching.push_back(&track);
        }
        if (!matching.empty()) return *ffmpegPick(matching);
    }
    // A sole track without a label is accepted, as it may well be the wanted one;
    // takenWithoutLanguage lets a caller recognise this case.
    if (tracks.size() == 1 && !hasLanguage(tracks.front())) return tracks.front();
    std::string wanted;
    for (const std::string& language : choice->languages) wanted += (wanted.empty() ? "" : " 或 ") + language;
    return std::unexpected(
        formatText("源文件没有 %s 语言的音轨（有: %s）", wanted.c_str(), languagesPresent(tracks).c_str()));
}

bool takenWithoutLanguage(const std::optional<TrackChoice>& choice, const AudioTrack& chosen) {
    return choice && !choice->languages.empty() && !hasLanguage(chosen);
}

// The profile must match exactly; AAC with an empty or other profile is not copied, and wholeJobOf
// then leaves copy off in its pick.
bool copiesIntoMp4(const AudioTrack& track) {
    return track.codec == "aac" && (track.profile == "LC" || track.profile == "HE-AAC" || track.profile == "HE-AACv2");
}

std::string codecName(const AudioTrack& track) {
    return track.profile.empty() ? track.codec : track.codec + " (" + track.profile + ")";
}
