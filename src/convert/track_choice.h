// Which sound track a job converts, and whether it can be copied as it is.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/ffmpeg_streams.h"

// The -track value: a track number counted from 1 among the sound tracks,
// or language codes tried in order.
struct TrackChoice {
    int number = 0;                      // 0 when languages are given
    std::vector<std::string> languages;  // lower case, as typed
};

// "2", "jpn", "jpn,chi", "JA, zh": a whole number from 1, or a list of two-
// or three-letter codes separated by commas (white space around each
// allowed); nullopt for anything else.
std::optional<TrackChoice> parseTrackChoice(std::string_view text);

// The track to convert. Without a choice it is the one FFmpeg takes by
// itself: the default-flagged one, else the one with most channels, else the
// first. With languages, the first code any track has decides, and among its
// tracks the same rule; a file whose only track has no language label gives
// that track, since nothing says it is in another language. An error names
// what the file has; tracks must not be empty.
std::expected<AudioTrack, std::string> chooseTrack(const std::vector<AudioTrack>& tracks,
                                                   const std::optional<TrackChoice>& choice);

// Whether languages were asked for and the chosen track has no label: the
// file's only track, taken for want of one (the user is told).
bool takenWithoutLanguage(const std::optional<TrackChoice>& choice, const AudioTrack& chosen);

// AAC that an MP4 file carries as it is: LC and HE (v1, v2).
bool copiesIntoMp4(const AudioTrack& track);

// Whether the track is labelled with a language ("und" is no label).
bool hasLanguage(const AudioTrack& track);

// The codec as the user reads it: "opus", "aac (Main)".
std::string codecName(const AudioTrack& track);
