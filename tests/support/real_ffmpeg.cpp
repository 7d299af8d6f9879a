#include "real_ffmpeg.h"

#include "program_runner.h"

void realFFmpegTest::SetUp() {
    if (!fileExists(realFFmpeg)) GTEST_SKIP() << "no ffmpeg at " << realFFmpeg;
}
