// The FFmpeg arguments that make all the files of a split source in one run:
// the input is read (and decoded) once and every piece is its own output.
// Encoding, the sound is split in the filter graph and each branch trimmed to
// its piece to the sample ("asplit", then "atrim" and "asetpts" per piece);
// copying, each output takes the packets of its own time range ("-ss",
// "-to"), cut at the AAC frame nearest each boundary. A last output copies the
// track to FFmpeg's null muxer, so that the position FFmpeg reports is the
// whole source's, not one piece's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "convert/cover_choice.h"

struct SplitOutput {
    std::chrono::nanoseconds from{0};
    std::optional<std::chrono::nanoseconds> to;  // to the end when absent
    std::string file;                            // where FFmpeg writes it
    std::string title;                           // its title tag
};

struct SplitRequest {
    std::string input;  // as FFmpeg is to read it
    int stream = 0;     // the input's sound stream
    bool copy = false;  // the track is copied as it is, not encoded
    std::string bitrate;
    std::string album;  // the album tag of every output
    std::vector<SplitOutput> outputs;
    // -music: the picture every output holds as its cover, when there is
    // one, and its file as the run is to read it. Copying, the cover must be
    // a file.
    std::optional<CoverArt> cover = std::nullopt;
    std::string coverFile = {};
    // Encoding, a track of more than two channels becomes stereo.
    bool downmix = false;
};

// Each output drops the source's chapters and takes the title, "track" k/n
// and album tags; the source's other tags (artist, date, ...) stay as FFmpeg
// copies them. Its sound keeps the tags of the source's track (its language
// among them), which a filter's output would lose.
std::vector<std::string> splitArgs(const SplitRequest& request);

// Seconds with six decimals, as FFmpeg reads a time: "185.500000".
std::string ffmpegSeconds(std::chrono::nanoseconds time);
