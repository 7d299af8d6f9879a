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

// A picture stream of an input:
//   Stream #0:0: Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 25 fps
//   Stream #0:2: Video: mjpeg (Baseline), yuvj420p(pc), 600x600, 90k tbn (attached pic)
struct VideoStream {
    int index = 0;                 // the stream's number in the file
    std::string codec;             // FFmpeg's name: "h264", "mjpeg", "png", ...
    bool attachedPicture = false;  // a cover stored with the file, not moving video
    std::string fileName = {};     // an attachment's own name ("cover.jpg"); empty when none
};

// One trimmed line of FFmpeg's standard error, when it lists an audio stream
// of input 0.
std::optional<AudioTrack> parseAudioStreamLine(std::string_view line);

// The channel count of a layout as FFmpeg names it: "mono", "stereo",
// "5.1(side)", "6 channels", ...; 0 for a name it does not know.
// The same for a video stream of input 0 (a cover picture among them).
std::optional<VideoStream> parseVideoStreamLine(std::string_view line);

int channelsOfLayout(std::string_view layout);

// The picture stored with the file among its video streams; null when none.
// Among several, the attachment named "cover.*" comes first, then
// "small_cover.*" (any case), then the first one.
const VideoStream* ownPictureAmong(const std::vector<VideoStream>& videos);

// Whether any of them is moving video, not a stored picture.
bool hasMovingVideo(const std::vector<VideoStream>& videos);

// Follows FFmpeg's listing of input 0, line by line (trimmed), and keeps its
// sound tracks and its video streams in the order listed.
struct InputListing {
    bool sawInput = false;  // FFmpeg could open the input and listed it
    bool inInput = false;
    std::vector<AudioTrack> tracks;
    std::vector<VideoStream> videos;  // in file order, cover pictures among them
    bool inVideo = false;             // the tags that follow belong to videos.back()

    void line(std::string_view trimmed);
};
