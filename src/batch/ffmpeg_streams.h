// The sound tracks of an input as FFmpeg lists them on its standard error:
//   Stream #0:2(jpn): Audio: aac (LC), 44100 Hz, stereo, fltp (default)
//   Stream #0:1[0x101]: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, 5.1, fltp, 130 kb/s
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AudioTrack {
    int index = 0;         // the stream's number in the file, as "-map 0:<index>" takes it
    std::string language;  // as tagged ("jpn", "und"); empty when untagged
    std::string codec;     // FFmpeg's name: "aac", "mp3", "opus", ...
    std::string profile;   // "LC", "HE-AAC", ...; empty when FFmpeg names none
    int channels = 0;      // 0 when the layout is not one FFmpeg names with a count
    bool isDefault = false;
};

// One trimmed line of FFmpeg's standard error, when it lists an audio stream
// of input 0.
std::optional<AudioTrack> parseAudioStreamLine(std::string_view line);

// The channel count of a layout as FFmpeg names it: "mono", "stereo",
// "5.1(side)", "6 channels", ...; 0 for a name it does not know.
int channelsOfLayout(std::string_view layout);

// Follows FFmpeg's listing of input 0, line by line (trimmed), and keeps its
// sound tracks in file order.
struct InputListing {
    bool sawInput = false;  // FFmpeg could open the input and listed it
    bool inInput = false;
    std::vector<AudioTrack> tracks;

    void line(std::string_view trimmed);
};
