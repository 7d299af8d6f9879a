// The short runs that take a -music job's cover when no picture file is
// found: the frame run decodes keyframes only, lists the input (which settles
// the rest of the job as a look would) and writes the first keyframe that is
// not black or nearly so, scaled to at most 1280 pixels on its long side; a
// video with no such keyframe gives its first keyframe from a second run.
// The input's own picture is written out as a file by a run of its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/cover_choice.h"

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

// The run's arguments: input 0's first video stream that is not a picture,
// keyframes only, to one JPEG. brightOnly skips keyframes whose mean
// brightness is below a sixth of full scale.
std::vector<std::string> frameArgs(const std::string& input, const std::string& frameFile, bool brightOnly);

// The time of the frame written, from the line FFmpeg's frame report prints:
//   [Parsed_showinfo_4 @ 0x55d] n:   0 pts: 230400 pts_time:18      duration: ...
std::optional<std::chrono::nanoseconds> reportedFrameTime(std::string_view line);

// The input's own picture written into file: as it is, or as PNG when an
// MP4 cannot hold it.
std::vector<std::string> ownPictureArgs(const std::string& input, const CoverArt& own, const std::string& file);
