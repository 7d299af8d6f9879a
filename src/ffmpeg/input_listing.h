// What FFmpeg's listing says of input 0, whichever run printed it: every run
// lists its input before it writes anything, so a look, a cover run and a
// conversion all fill the same facts, read here once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/chapters.h"
#include "ffmpeg/ffmpeg_streams.h"

struct InputFacts {
    bool listed = false;              // FFmpeg opened the input and listed it
    std::vector<AudioTrack> tracks;   // in the order listed
    std::vector<VideoStream> videos;  // moving video and pictures, in file order
    ChapterListing details;           // the input's own tags, its chapters and length
    std::string mappedAudio;          // "0:1": what the first output takes, once the mapping is printed
};

// Follows a run's standard error line by line (untrimmed).
class ListingReader {
public:
    void line(std::string_view raw);

    // Input 0 has been listed in full: the next input, the output or the
    // stream mapping has begun (or the run ended after listing it).
    bool complete() const { return streams_.sawInput && !streams_.inInput; }
    // The stream mapping has named what the first output takes.
    bool mapped() const { return !facts_.mappedAudio.empty(); }

    // What was read so far.
    InputFacts facts() const;

private:
    InputListing streams_;
    InputFacts facts_;
    bool inMapping_ = false;
};
