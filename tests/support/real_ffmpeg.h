// The real FFmpeg that tests run on clips they make: Debian's, where the
// package puts it.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline const std::string realFFmpeg = "/usr/bin/ffmpeg";

// Makes a clip of 6 s at path: a small picture and two sound tracks (440 Hz
// and 880 Hz, AAC). Gives FFmpeg's exit code.
int makeClipWithTwoSoundTracks(const std::string& path);

// A test that runs the real FFmpeg is skipped, with the reason, where it is
// not installed.
class RealFFmpegTest : public ::testing::Test {
protected:
    void SetUp() override;
};
