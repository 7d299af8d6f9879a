// The real FFmpeg that tests run on clips they make: Debian's, where the
// package puts it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const std::string realFFmpeg = "/usr/bin/ffmpeg";

// Makes a clip of 6 s at path: a small picture and two sound tracks (440 Hz
// and 880 Hz, AAC). Gives FFmpeg's exit code.
int makeClipWithTwoSoundTracks(const std::string& path);

// What ffprobe says of the file's entries (-show_entries), one key=value a
// line; probeValues gives the values alone.
std::string probe(const std::string& file, const std::string& entries);
std::string probeValues(const std::string& file, const std::string& entries);

// Makes a file with the real FFmpeg from lavfi sources; the arguments go
// between the common start and the path.
bool makeWithFFmpeg(const std::string& path, const std::vector<std::string>& args);

// A sound track (FFmpeg's -map form) decoded to 16-bit PCM, one channel.
std::string pcmOf(const std::string& file, const std::string& stream = "0:a:0");

// A test that runs the real FFmpeg is skipped, with the reason, where it is
// not installed.
class RealFFmpegTest : public ::testing::Test {
protected:
    void SetUp() override;
};
