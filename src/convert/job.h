// One conversion and what is passed to FFmpeg for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/cover_choice.h"
#include "convert/output_names.h"
#include "convert/split_source.h"
#include "convert/track_choice.h"

// Which sound track a run converts, counted from 0 among input 0's sound
// tracks as "-map 0:a:<track>" takes it (further inputs never shift it), and
// whether it is copied as it is rather than encoded. ffmpegChooses leaves
// the track to FFmpeg's own choice (no "-map"): the likeliest pick, which
// the run's stream mapping then confirms. downmix: an encoded track of more
// than two channels becomes stereo (FFmpeg's own downmix, "-ac 2"), the
// size a phone plays.
struct StreamPick {
    int track = 0;
    bool copy = false;
    bool ffmpegChooses = false;
    bool downmix = false;

    bool operator==(const StreamPick&) const = default;
};

// What -music adds to a run: the cover, and the tags the source lacks.
struct MusicExtras {
    std::optional<CoverArt> cover;
    MusicTags tags;

    bool operator==(const MusicExtras&) const = default;
};

struct Job {
    std::string input;                                // the cleaned source path
    std::string output;                               // the target path
    std::string bitrate;                              // normalised, such as "128k"
    bool copyAac = false;                             // -copy: an AAC track is copied, not encoded
    std::optional<TrackChoice> track = std::nullopt;  // -track
    // How the "[k/n]" line names the input: its path below the folder it was
    // found in; empty for the base name.
    std::string label = {};
    // Settled before any FFmpeg runs: the output exists and is kept, or the
    // job fails with this reason.
    bool skip = false;
    std::optional<std::string> refusal = std::nullopt;
    // -split: one file per chapter; what the look before the batch found.
    bool split = false;
    std::optional<SplitSource> splitSource = std::nullopt;
    // A pick settled before the run, so that the run needs no look of its own.
    std::optional<StreamPick> knownPick = std::nullopt;
    // -music: a cover and tags. A file that shares its folder with others of
    // the batch, or was found in a folder input, is numbered among that
    // folder's files ("3/12") and takes its album (numberFolderTracks);
    // empty for a file alone in its folder.
    bool music = false;
    std::string folderAlbum = {};
    std::string folderTrack = {};
    // The user named the output (-o, or "video target.m4a"): its name, not
    // the input's, is the song's title.
    bool outputNamed = false;

    // The options that need the input's listing known: its run follows
    // FFmpeg's listing of it (input_look.h).
    bool needsLook() const { return copyAac || track.has_value() || music; }

    // The FFmpeg arguments: -hide_banner -nostdin -y -i <input> -vn
    // -c:a aac -b:a <bitrate> -f mp4 <output>.part, both paths as
    // ffmpegSafePath gives them. FFmpeg writes beside the output, which only a
    // finished, checked run replaces (runConvert). A pick adds
    // "-map 0:a:<track>" after the input, and a copy has "-c:a copy" in place
    // of the encoder and its bit rate; a downmix adds "-ac 2" after the bit
    // rate. Music adds its cover (in place of
    // "-vn") and a "-metadata name=value" for each tag.
    std::vector<std::string> ffmpegArgs(const std::optional<StreamPick>& pick = std::nullopt) const;
    // The same, with FFmpeg writing to `temporary` instead of the .part.
    std::vector<std::string> ffmpegArgsWritingTo(const std::string& temporary,
                                                 const std::optional<StreamPick>& pick = std::nullopt,
                                                 const MusicExtras* extras = nullptr) const;

    // The name the "[k/n]" line shows.
    std::string shownName() const;

    // "ffmpeg" and the arguments joined by spaces, with input and output as
    // planned (the output itself, never its .part); an argument holding a
    // space or a tab is put between double
    // quotes, nothing is escaped.
    std::string shellCommand(const std::optional<StreamPick>& pick = std::nullopt,
                             const MusicExtras* extras = nullptr) const;
};

// "ffmpeg" and the arguments joined by spaces; an argument holding a space or
// a tab is put between double quotes, nothing is escaped.
std::string commandLine(const std::vector<std::string>& args);

// Trimmed and lower-cased when it is two to seven digits with an optional
// k/K; nullopt otherwise.
std::optional<std::string> normalizeBitrate(std::string_view text);

// Whether a normalised bit rate is digits alone below 8000: bit/s that were
// meant as kbit/s ("96" for 96k), which FFmpeg would take at their word.
bool bitrateMissingK(std::string_view bitrate);
