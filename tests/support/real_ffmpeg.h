// The real FFmpeg that tests run on clips they make: Debian's, where the
// package puts it.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline const std::string realFFmpeg = "/usr/bin/ffmpeg";

// A test that runs the real FFmpeg is skipped, with the reason, where it is
// not installed.
class realFFmpegTest : public ::testing::Test {
protected:
    void SetUp() override;
};
