// The cover of a -music job that found no picture file: the input's own
// picture, else a frame of its video that shows something. One short FFmpeg
// run that decodes keyframes only: it lists the input (which settles the rest
// of the job as a look would) and writes the first keyframe that is not black
// or nearly so, scaled to at most 1280 pixels on its long side. A video with
// no such keyframe gives its first keyframe, from a second short run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/chapters.h"
#include "convert/cover_choice.h"
#include "ffmpeg/ffmpeg_streams.h"

// The file a frame is written to lives in the temporary folder until the run
// that reads it is over. Making it again replaces the file made before.
struct FrameFile {
    std::string path;  // empty until made, or when it could not be made
    FrameFile() = default;
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;
    ~FrameFile();
    void make(std::string_view extension = ".jpg");
};

struct GrabbedCover {
    bool listed = false;  // FFmpeg listed the input, so the listings below hold
    InputListing streams;
    ChapterListing details;
    std::optional<CoverArt> cover;  // none: nothing to take it from, or it could not be made
    std::string problem;            // why a video gave no frame; empty otherwise
};

// The run's arguments: input 0's first video stream that is not a picture,
// keyframes only, to one JPEG. brightOnly skips keyframes whose mean
// brightness is below a sixth of full scale.
std::vector<std::string> frameArgs(const std::string& input, const std::string& frameFile, bool brightOnly);

// The time of the frame written, from the line FFmpeg's frame report prints:
//   [Parsed_showinfo_4 @ 0x55d] n:   0 pts: 230400 pts_time:18      duration: ...
std::optional<std::chrono::nanoseconds> reportedFrameTime(std::string_view line);

// Takes the cover for input (as FFmpeg is to read it) into frame, made here.
// An input with a picture of its own gives that picture's stream, and the run
// ends as soon as its listing shows it; with asFile, that picture is then
// written out into frame too, for a run that needs its cover as a file. A
// frame file that cannot be made counts as a frame that cannot be read.
GrabbedCover grabCover(const std::string& ffmpegPath, const std::string& input, FrameFile& frame, bool asFile);

// The input's own picture written into file, made here: as it is, or as PNG
// when an MP4 cannot hold it. The cover that file now is, or none (problem
// then says why).
std::optional<CoverArt> ownPictureFile(const std::string& ffmpegPath, const std::string& input, const CoverArt& own,
                                       FrameFile& file, std::string& problem);
