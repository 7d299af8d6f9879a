/*
 * Checks how the lines FFmpeg prints about a video become the list of files a split will write.
 * splitSourceOf reads the listing and the job; its result has to be stored in the job's
 * splitSource before plannedOutputs, shownOutput or settleExistingOutputs can work with the
 * pieces.
 */
#include "convert/split_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/existing_outputs.h"
#include "recording_reporter.h"
#include "tool_runner.h"

namespace {

// The first title holds ":" and "?", which become "_" in the file name but stay in the title tag.
// The second chapter has no title, so its file gets only a number and its tag falls back to "live
// 02".
const std::vector<std::string> listing = {
    "Input #0, matroska,webm, from 'live.mkv':",
    "  Duration: 00:00:10.02, start: 0.000000, bitrate: 79 kb/s",
    "  Chapters:",
    "    Chapter #0:0: start 0.000000, end 3.000000",
    "      Metadata:",
    "        title           : 开场: Intro?",
    "    Chapter #0:1: start 3.000000, end 7.000000",
    "    Chapter #0:2: start 7.000000, end 10.000000",
    "      Metadata:",
    "        title           : End",
    "  Stream #0:0: Video: h264, yuv420p, 64x48, 10 fps",
    "  Stream #0:1: Audio: aac (LC), 44100 Hz, stereo, fltp",
};

Job splitJob(const std::string& dir) {
    Job job{dir + "/live.mkv", dir + "/live.m4a", "128k"};
    job.split = true;
    return job;
}

TEST(SplitSource, NamesTitlesAndAlbumFromTheLook) {
    Job job = splitJob("/v");
    SplitSource source = splitSourceOf(listing, job);
    ASSERT_EQ(source.tracks.size(), 1u);
    // The stream number from "#0:1", not a count among sound tracks, which would be 0.
    EXPECT_EQ(source.tracks[0].index, 1);
    EXPECT_EQ(source.album, "live");  // no title: the file name
    ASSERT_EQ(source.files.size(), 3u);
    EXPECT_EQ(source.files[0].output, "/v/live - 01 开场_ Intro_.m4a");
    EXPECT_EQ(source.files[0].titleTag, "开场: Intro?");
    EXPECT_EQ(source.files[1].output, "/v/live - 02.m4a");
    EXPECT_EQ(source.files[1].titleTag, "live 02");
    EXPECT_EQ(source.files[2].output, "/v/live - 03 End.m4a");

    job.splitSource = source;
    EXPECT_EQ(plannedOutputs(job),
              (std::vector<std::string>{"/v/live - 01 开场_ Intro_.m4a", "/v/live - 02.m4a", "/v/live - 03 End.m4a"}));
    EXPECT_EQ(shownOutput(job), "/v/live - 01…03.m4a");
}

TEST(SplitSource, WithoutChaptersTheSingleOutputStands) {
    Job job = splitJob("/v");
    // Keeps the header, the duration and both streams, and leaves out the chapter lines.
    std::vector<std::string> plain = {listing[0], listing[1], listing[10], listing[11]};
    job.splitSource = splitSourceOf(plain, job);
    EXPECT_TRUE(job.splitSource->files.empty());
    EXPECT_EQ(job.splitSource->chaptersListed, 0u);
    EXPECT_EQ(plannedOutputs(job), std::vector<std::string>{"/v/live.m4a"});
    EXPECT_EQ(shownOutput(job), "/v/live.m4a");
}

// Two of the first source's three files exist, which is enough to skip all three. The second
// source writes to another folder, where nothing exists, and goes ahead.
TEST(SplitSource, ExistingFilesOfASourceCountTogether) {
    ScratchDir dir;
    std::vector<Job> jobs = {splitJob(dir.path), splitJob(dir.path + "/other")};
    jobs[0].splitSource = splitSourceOf(listing, jobs[0]);
    jobs[1].splitSource = splitSourceOf(listing, jobs[1]);
    dir.file("live - 02.m4a", "kept");
    dir.file("live - 03 End.m4a", "kept");

    RecordingReporter reporter;  // answers Enter: keep them
    settleExistingOutputs(jobs, ExistingOutputs::ask, reporter);
    const std::vector<std::string> log = reporter.take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], said(Tone::plain, "  " + (dir / "live - 02.m4a") + "\n  " + (dir / "live - 03 End.m4a")));
    EXPECT_TRUE(jobs[0].skip);  // the whole source, as one
    EXPECT_FALSE(jobs[1].skip);
}

}  // namespace
