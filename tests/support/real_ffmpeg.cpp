/*
 * Runs the installed ffmpeg and ffprobe through runProgram to make test media and read it back. A
 * test first makes a file, then asks for its entries or its decoded samples and compares plain
 * strings. The makers report success or an exit code, while the readers pass on standard output
 * alone, so a failed read shows up as missing text. Tests deriving from RealFFmpegTest are skipped
 * where the binary is absent.
 */
#include "real_ffmpeg.h"

#include "program_runner.h"

// The three -map options keep the picture and both sines; left to itself FFmpeg would take a
// single sound track. There is no -y here, so path should not exist yet.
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

namespace {

std::string probeAs(const std::string& file, const std::string& entries, const std::string& layout) {
    // With -v error, what ffprobe prints is just the entries asked for, in the given layout.
    return runProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", entries, "-of", layout, file}).out;
}

}  // namespace

std::string probe(const std::string& file, const std::string& entries) {
    return probeAs(file, entries, "default=noprint_wrappers=1");
}

std::string probeValues(const std::string& file, const std::string& entries) {
    return probeAs(file, entries, "default=noprint_wrappers=1:nokey=1");
}

bool makeWithFFmpeg(const std::string& path, const std::vector<std::string>& args) {
    // -y lets a test write over an earlier file without FFmpeg stopping to ask.
    std::vector<std::string> full = {"-hide_banner", "-loglevel", "error", "-y"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back(path);
    return runProgram(realFFmpeg, full).exitCode == 0;
}

std::string pcmOf(const std::string& file, const std::string& stream) {
    // The output is "-", which has no extension to tell the format, so -f s16le must name it. With
    // one channel, each sample is two bytes.
    return runProgram(realFFmpeg, {"-v", "error", "-i", file, "-map", stream, "-f", "s16le", "-ac", "1", "-"}).out;
}

void RealFFmpegTest::SetUp() {
    // A skip in SetUp also keeps the test body from running.
    if (!fileExists(realFFmpeg)) GTEST_SKIP() << "no ffmpeg at " << realFFmpeg;
}
