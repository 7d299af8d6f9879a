#include "real_ffmpeg.h"

#include "program_runner.h"

int makeClipWithTwoSoundTracks(const std::string& path) {
    return runProgram(realFFmpeg, {"-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=size=64x48:rate=10:duration=6",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:duration=6",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=880:duration=6",
                                   "-map",
                                   "0",
                                   "-map",
                                   "1",
                                   "-map",
                                   "2",
                                   "-c:v",
                                   "mpeg4",
                                   "-c:a",
                                   "aac",
                                   path})
        .exitCode;
}

void RealFFmpegTest::SetUp() {
    if (!fileExists(realFFmpeg)) GTEST_SKIP() << "no ffmpeg at " << realFFmpeg;
}
