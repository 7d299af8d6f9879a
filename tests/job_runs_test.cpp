/*
 * Checks which FFmpeg runs a job needs, in what order, and what it ends with, without starting
 * FFmpeg. play asks nextRuns for the next step, makes up a result for each run from the case's
 * Script, adds it to JobSoFar and asks again until no run is left; then jobEnd says what landed.
 * Runs are compared by the short names that named gives them. A judged run may be stopped early,
 * when the listing shows that its pick was wrong, and the next step then starts from the facts it
 * brought back.
 */
#include "convert/job_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/job_end.h"
#include "convert/run_args.h"
#include "convert/runs_so_far.h"
#include "convert/split_convert.h"
#include "ffmpeg/input_listing.h"

namespace {

// What every run of a case lists, and how its runs end.
struct Script {
    std::vector<std::string> listing;
    std::function<bool(const Run&)> fails = [](const Run&) { return false; };
    bool dark = false;  // no keyframe is bright enough
    // The cases fill a Script by position, so a new field belongs at the end, and a case that sets
    // only a late one has to spell out those before it.
    bool interruptedAfterFirst = false;
};

// Goes through the real ListingReader, so the listings below must keep FFmpeg's own form down to
// the indent.
InputFacts factsOf(const std::vector<std::string>& lines) {
    ListingReader reader;
    for (const std::string& line : lines) reader.line(line);
    return reader.facts();
}

RunResult resultOf(const Job& job, const Run& run, const Script& script, const InputFacts& facts) {
    RunResult result;
    result.facts = facts;
    // Only a judged run can be stopped. The others start when the facts are already known, so
    // their listing is not held against them.
    if (run.judged) result.stopped = !runStillWanted(job, run, facts);
    // A failing run has exit code 1 and sizes of -1, a good one 0 and 4096 for each file.
    const bool failed = script.fails(run);
    result.exit.exitCode = failed ? 1u : 0u;
    if (result.stopped) {
        // Ended by the tool, as a stopped child is.
        result.exit.exitCode.reset();
        result.exit.signal = 9;
    }
    // Depends on the run's kind and on dark alone. Even soundOnly gets a frame time of 5 s here,
    // and its expected runs still carry no picture, so the time by itself must not be taken as
    // proof of one.
    if (run.kind == RunKind::frame && !script.dark) result.frameAt = std::chrono::seconds(5);
    if (run.kind == RunKind::darkFrame) result.frameAt = std::chrono::seconds(0);
    // Fixed names that turn up again in the checks: "+picture" in a run's name, and "covered" as
    // the file that lands once a cover has been joined.
    result.file = run.kind == RunKind::addCover ? "covered" : "picture";
    // Three to match the three chapters of withChapters and the three parts that play hands to
    // jobEnd.
    const std::size_t files = run.kind == RunKind::split ? 3 : 1;
    result.sizes.assign(files, failed ? -1 : 4096);
    return result;
}

// A run as the table names it: its kind and what sets it apart.
std::string named(const Run& run) {
    // Indexed by the value of RunKind, so the words must keep the order of that enum; a kind added
    // there needs its word at the same place here.
    static const char* const kinds[] = {"list", "frame", "darkFrame", "ownPicture", "convert", "split", "addCover"};
    std::string name = kinds[static_cast<int>(run.kind)];
    // "own" stands in place of a number when FFmpeg chooses the track, so "convert own" and
    // "convert 0" are different runs even if both end up with the same track.
    if (run.pick && run.pick->ffmpegChooses) name += " own";
    if (run.pick && !run.pick->ffmpegChooses) name += " " + std::to_string(run.pick->track);
    if (run.pick && run.pick->copy) name += " copy";
    if (run.pick && run.pick->downmix) name += " stereo";
    // What the run itself carries: an encoding leaves a picture file for later.
    const std::optional<MusicExtras> carried = run.kind == RunKind::convert ? musicInRun(run) : run.music;
    // A cover can sit on the run itself, as it does for a split, or among its music extras; the
    // run's own goes first.
    const std::optional<CoverArt> cover = run.cover ? run.cover : carried ? carried->cover : std::nullopt;
    // No file name means the picture is taken from a stream of the source.
    if (cover) name += cover->file.empty() ? " +stream" : " +" + cover->file;
    // An addCover run must have its music set, as it is dereferenced unchecked. Tags are named for
    // this kind only, so a copy that writes tags in the same run does not show them.
    if (run.kind == RunKind::addCover && !run.music->tags.empty()) name += " +tags";
    if (run.judged) name += " judged";
    return name;
}

struct Played {
    std::vector<std::string> runs;  // each step's runs, joined by " | " when they start together
    JobEnd end;
};

// pictureFile is a picture found before any run starts. With one, no frame has to be looked for.
Played play(const Job& job, const Script& script, std::optional<CoverArt> pictureFile = std::nullopt) {
    const InputFacts facts = factsOf(script.listing);
    JobSoFar soFar;
    soFar.pictureFile = std::move(pictureFile);
    Played played;
    // nextRuns gets the whole history each time, so the plan rests on soFar alone and not on
    // anything remembered between calls.
    for (std::vector<Run> runs = nextRuns(job, soFar); !runs.empty(); runs = nextRuns(job, soFar)) {
        std::string step;
        for (const Run& run : runs) {
            step += (step.empty() ? "" : " | ") + named(run);
            // Results are added in the order of the step's runs, and all of a step's are in before
            // the next is asked for.
            soFar.done.push_back({run, resultOf(job, run, script, facts)});
        }
        played.runs.push_back(step);
        // Set after the first step, so an interrupted case still has one finished run behind it
        // and then must get no more.
        soFar.interrupted = script.interruptedAfterFirst;
        // Stops after the ninth step. The longest case expects three, so a plan that goes round in
        // circles fails the comparison.
        if (played.runs.size() > 8) break;  // a loop would never end
    }
    RunFiles files;
    files.part = "out.m4a.part";
    files.parts = {"p1", "p2", "p3"};
    played.end = jobEnd(job, soFar, files);
    return played;
}

// The plain case: one AAC track, which can be copied, at stream #0:1 behind the video.
const std::vector<std::string> aacVideo = {
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':",
    "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p, 1280x720, 30 fps (default)",
    "  Stream #0:1[0x2](und): Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s (default)",
    "Output #0, mp4, to 'a.m4a.part':",
};
// Opus cannot be copied into the .m4a, so with -copy the first run is given up and an encoding
// follows.
const std::vector<std::string> opusVideo = {
    "Input #0, matroska,webm, from 'a.webm':",
    "  Stream #0:0: Video: vp9, yuv420p(tv), 640x360",
    "  Stream #0:1(eng): Audio: opus, 48000 Hz, stereo, fltp (default)",
    "Output #0, mp4, to 'a.m4a.part':",
};
// The default track is the second: FFmpeg's own choice.
const std::vector<std::string> twoLanguages = {
    "Input #0, matroska,webm, from 'a.mkv':",
    "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1920x1080, 23.98 fps",
    "  Stream #0:1(jpn): Audio: aac (LC), 48000 Hz, stereo, fltp",
    "  Stream #0:2(chi): Audio: aac (LC), 48000 Hz, stereo, fltp (default)",
    "Output #0, mp4, to 'a.m4a.part':",
    "Stream mapping:",
    "  Stream #0:2 -> #0:0 (copy)",
};
// The only video stream is an attached picture: a cover to be taken, but nothing to find a frame
// in.
const std::vector<std::string> withOwnPicture = {
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':",
    "  Stream #0:0: Audio: aac (LC), 44100 Hz, stereo, fltp (default)",
    "  Stream #0:1: Video: png, rgb24(pc), 600x600, 90k tbn (attached pic)",
    "Output #0, mp4, to 'a.m4a.part':",
};
const std::vector<std::string> soundOnly = {
    "Input #0, mp3, from 'a.mp3':",
    "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s",
    "Output #0, mp4, to 'a.m4a.part':",
};
// The one sound track is stream #0:1. A split names it "split 1", while the same position in
// aacVideo is "convert 0": the number after split is the file's stream number, the one after
// convert counts sound tracks from 0.
const std::vector<std::string> withChapters = {
    "Input #0, matroska,webm, from 'live.mkv':",
    "  Duration: 00:00:10.02, start: 0.000000, bitrate: 79 kb/s",
    "  Chapters:",
    "    Chapter #0:0: start 0.000000, end 3.000000",
    "    Chapter #0:1: start 3.000000, end 7.000000",
    "    Chapter #0:2: start 7.000000, end 10.000000",
    "  Stream #0:0: Video: h264, yuv420p, 64x48, 10 fps",
    "  Stream #0:1: Audio: aac (LC), 44100 Hz, stereo, fltp",
    "Output #0, mp4, to 'a.m4a.part':",
};

struct CaseOptions {
    bool copy = false;
    std::optional<TrackChoice> track = std::nullopt;
    bool music = false;
    bool split = false;
};

Job jobWith(const CaseOptions& options, const std::vector<std::string>& look = {}) {
    Job job{"a.mkv", "a.m4a", "128k"};
    job.copyAac = options.copy;
    job.track = options.track;
    job.music = options.music;
    job.split = options.split;
    // Comes last because splitSourceOf is given the job with its other options already set. A
    // split needs the listing up front, which is why its first run is neither a guess nor judged.
    if (options.split) job.splitSource = splitSourceOf(look, job);
    return job;
}

CoverArt besidePicture() { return CoverArt{CoverKind::besideImage, "a.jpg", 0, false, {}, {}}; }
CoverArt folderPicture() { return CoverArt{CoverKind::folderImage, "cover.jpg", 0, false, {}, {}}; }

// Filled by position: an end left out means the job is expected to land.
struct RunsCase {
    const char* name;
    CaseOptions options;
    Script script;
    std::optional<CoverArt> pictureFile;
    std::vector<std::string> runs;
    ConvertOutcome end = ConvertOutcome::landed;
};

// Used as a fails function: each run that carries a cover fails and the same run without it
// succeeds, which leads to the retry without the cover. A split keeps its cover in a member of its
// own, hence the second half.
bool coverRun(const Run& run) { return (run.music && run.music->cover) || (run.kind == RunKind::split && run.cover); }
// Fills the place of fails in cases that need to reach dark or interruptedAfterFirst behind it.
bool neverFails(const Run&) { return false; }
// Narrower than coverRun: an addCover run with tags alone still succeeds, so the tags can land
// after the cover has failed. The kind is tested first because music is dereferenced next.
bool coverJoinFails(const Run& run) { return run.kind == RunKind::addCover && run.music->cover.has_value(); }
bool conversionFails(const Run& run) { return run.kind == RunKind::convert; }

// A first run that had to guess is judged; once the listing is known, the runs that follow are
// not. With -music an encoding starts beside the search for a frame and its cover is joined
// afterwards, whereas a copy waits for the picture and takes it along in the same run.
TEST(JobRuns, EachCaseItsRunsInOrder) {
    const TrackChoice second{2, {}};
    // In twoLanguages jpn is the first sound track and chi the second. The first guess is always
    // position 0, so chi,jpn is guessed wrong and starts again with 1, while jpn,chi is right at
    // once.
    const TrackChoice chineseFirst{0, {"chi", "jpn"}};
    const TrackChoice japaneseFirst{0, {"jpn", "chi"}};
    const std::vector<RunsCase> cases = {
        {"plain", {}, {aacVideo}, {}, {"convert own judged"}},
        {"-copy on AAC", {.copy = true}, {aacVideo}, {}, {"convert own copy judged"}},
        {"-copy, the default track second", {.copy = true}, {twoLanguages}, {}, {"convert own copy judged"}},
        {"-copy on Opus", {.copy = true}, {opusVideo}, {}, {"convert own copy judged", "convert 0"}},
        {"-track 2", {.track = second}, {twoLanguages}, {}, {"convert 1 judged"}},
        {"-track chi,jpn guessed wrong",
         {.track = chineseFirst},
         {twoLanguages},
         {},
         {"convert 0 judged", "convert 1"}},
        {"-track jpn,chi guessed right", {.track = japaneseFirst}, {twoLanguages}, {}, {"convert 0 judged"}},
        {"-music, a picture beside, encoding",
         {.music = true},
         {aacVideo},
         besidePicture(),
         {"convert own judged", "addCover +a.jpg +tags"}},
        {"-music, the folder's picture, copying",
         {.copy = true, .music = true},
         {aacVideo},
         folderPicture(),
         {"convert 0 copy +cover.jpg judged"}},
        {"-music, its own picture, encoding",
         {.music = true},
         {withOwnPicture},
         {},
         {"frame judged | convert own judged", "ownPicture +stream", "addCover +picture +tags"}},
        {"-music, its own picture, copying",
         {.copy = true, .music = true},
         {withOwnPicture},
         {},
         {"frame judged", "convert 0 copy +stream"}},
        {"-music, a frame, encoding",
         {.music = true},
         {aacVideo},
         {},
         {"frame judged | convert own judged", "addCover +picture +tags"}},
        {"-music, a dark video, copying",
         {.copy = true, .music = true},
         {aacVideo, neverFails, true},
         {},
         {"frame judged", "darkFrame", "convert 0 copy +picture"}},
        {"-music, no video, encoding",
         {.music = true},
         {soundOnly},
         {},
         {"frame judged | convert own judged", "addCover +tags"}},
        {"-music, no video, copying", {.copy = true, .music = true}, {soundOnly}, {}, {"frame judged", "convert 0"}},
        {"-split without chapters", {.split = true}, {aacVideo}, {}, {"convert 0"}},
        {"-split with chapters", {.split = true}, {withChapters}, {}, {"split 1"}},
        {"-split -copy -music with chapters",
         {.copy = true, .music = true, .split = true},
         {withChapters},
         {},
         {"frame judged", "split 1 copy +picture"}},
        {"a cover FFmpeg cannot use, copying",
         {.copy = true, .music = true},
         {aacVideo, coverRun},
         besidePicture(),
         {"convert 0 copy +a.jpg judged", "convert 0 copy"}},
        {"a cover FFmpeg cannot use, split",
         {.music = true, .split = true},
         {withChapters, coverRun},
         besidePicture(),
         {"split 1 +a.jpg", "split 1"}},
        {"a cover FFmpeg cannot use, joined afterwards",
         {.music = true},
         {aacVideo, coverJoinFails},
         besidePicture(),
         {"convert own judged", "addCover +a.jpg +tags", "addCover +tags"}},
        {"a conversion that fails",
         {.music = true},
         {aacVideo, conversionFails},
         {},
         {"frame judged | convert own judged"},
         ConvertOutcome::failed},
        {"an interruption",
         {.copy = true},
         {opusVideo, neverFails, false, true},
         {},
         {"convert own copy judged"},
         ConvertOutcome::interrupted},
        {"no sound track",
         {.copy = true, .music = true},
         {{"Input #0, mov,mp4, from 'a.mp4':", "  Stream #0:0: Video: h264, yuv420p, 64x48",
           "Output #0, mp4, to 'x':"}},
         {},
         {"frame judged"},
         ConvertOutcome::failed},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The listing goes into the job too, but jobWith uses it only for a split; other jobs
        // learn it from their first run.
        const Job job = jobWith(c.options, c.script.listing);
        Played played = play(job, c.script, c.pictureFile);
        EXPECT_EQ(played.runs, c.runs);
        EXPECT_EQ(played.end.result.outcome, c.end) << played.end.result.error;
    }
}

TEST(JobRuns, WhatTheEndSaysOfTheCoverAndTheTrack) {
    // The picture file made the copy fail: the sound lands without it, and
    // the user is told why.
    const Job copy = jobWith({.copy = true, .music = true});
    Played refused = play(copy, {aacVideo, coverRun}, besidePicture());
    EXPECT_FALSE(refused.end.result.cover);
    EXPECT_EQ(refused.end.result.coverProblem, (CoverProblem{CoverProblem::Kind::pictureUnreadable, "a.jpg"}));
    ASSERT_EQ(refused.end.land.size(), 1u);
    // The part file lands, not the joined one: a copy carries its cover in the conversion, so
    // there is no later file.
    EXPECT_EQ(refused.end.land[0].first, "out.m4a.part");

    // The cover joined afterwards: the joined file lands.
    Played joined = play(jobWith({.music = true}), {aacVideo}, besidePicture());
    ASSERT_EQ(joined.end.land.size(), 1u);
    EXPECT_EQ(joined.end.land[0], std::make_pair(std::string("covered"), std::string("a.m4a")));
    ASSERT_TRUE(joined.end.result.cover);
    EXPECT_EQ(joined.end.result.cover->kind, CoverKind::besideImage);

    // FFmpeg's own choice: the default track, copied, and said so.
    Played own = play(jobWith({.copy = true}), {twoLanguages});
    ASSERT_TRUE(own.end.result.track);
    // index is the stream number in the file: #0:2 is the default track, although it is only the
    // second sound track.
    EXPECT_EQ(own.end.result.track->index, 2);
    EXPECT_TRUE(own.end.result.copied);

    // A split lands its chapter files together.
    Played split = play(jobWith({.split = true}, withChapters), {withChapters});
    EXPECT_EQ(split.end.land.size(), 3u);
    // The size is the sum over the chapter files, 3 * 4096 = 12288 bytes.
    EXPECT_EQ(split.end.result.size, 3 * 4096);
}

// A film's 5.1 AC-3 track beside a stereo commentary; the first is the default.
const std::vector<std::string> surroundFilm = {
    "Input #0, matroska,webm, from 'film.mkv':",
    "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1920x1080, 23.98 fps",
    "  Stream #0:1(jpn): Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s (default)",
    "  Stream #0:2(eng): Audio: aac (LC), 48000 Hz, stereo, fltp",
    "Stream mapping:",
    "  Stream #0:1 -> #0:0 (ac3 (native) -> aac (native))",
};
// Surround as well, but AAC: with -copy it keeps its six channels, as only an encoding mixes down.
const std::vector<std::string> surroundAac = {
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':",
    "  Stream #0:0: Video: h264 (High), yuv420p, 1280x720, 30 fps (default)",
    "  Stream #0:1(und): Audio: aac (LC), 48000 Hz, 5.1, fltp, 384 kb/s (default)",
    "Stream mapping:",
    "  Stream #0:1 -> #0:0 (copy)",
};

// The first run finds out about the surround sound, is stopped and starts once more with the
// downmix. A search for a frame that ran beside it is not repeated, and the cover is joined to the
// second encoding.
TEST(JobRuns, ASurroundTrackEncodedStartsOnceMoreAsStereo) {
    const TrackChoice japanese{0, {"jpn"}};
    // The stereo commentary is the second sound track, so the guess of 0 is wrong: the restart is
    // for the track, "convert 1", and has no downmix.
    const TrackChoice english{0, {"eng"}};
    const std::vector<RunsCase> cases = {
        {"plain", {}, {surroundFilm}, {}, {"convert own judged", "convert 0 stereo"}},
        {"-track jpn", {.track = japanese}, {surroundFilm}, {}, {"convert 0 judged", "convert 0 stereo"}},
        {"-track eng: the stereo track", {.track = english}, {surroundFilm}, {}, {"convert 0 judged", "convert 1"}},
        {"-copy on AC-3", {.copy = true}, {surroundFilm}, {}, {"convert own copy judged", "convert 0 stereo"}},
        {"-copy on 5.1 AAC: copied as it is", {.copy = true}, {surroundAac}, {}, {"convert own copy judged"}},
        {"-music, a frame, encoding",
         {.music = true},
         {surroundFilm},
         {},
         {"frame judged | convert own judged", "convert 0 stereo", "addCover +picture +tags"}},
        {"-music, a picture beside, encoding",
         {.music = true},
         {surroundFilm},
         besidePicture(),
         {"convert own judged", "convert 0 stereo", "addCover +a.jpg +tags"}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = play(jobWith(c.options), c.script, c.pictureFile);
        EXPECT_EQ(played.runs, c.runs);
        EXPECT_EQ(played.end.result.outcome, c.end) << played.end.result.error;
    }
    // A plain encoding keeps FFmpeg's own choice of track: the mapping, not
    // the listing's guess, says which track is to be mixed down.
    std::vector<std::string> mappedStereo = surroundFilm;
    // The listing still marks the 5.1 track as default, but the mapping takes #0:2, which is
    // stereo. Going by the default would start a needless second run.
    mappedStereo.back() = "  Stream #0:2 -> #0:0 (aac (native) -> aac (native))";
    EXPECT_EQ(play(jobWith({}), {mappedStereo}).runs, (std::vector<std::string>{"convert own judged"}));
    std::vector<std::string> noSound = {
        "Input #0, mov,mp4, from 'a.mp4':", "  Stream #0:0: Video: h264, yuv420p, 64x48", "Output #0, mp4, to 'x':"};
    // What FFmpeg cannot convert, it says itself: the run goes on as before.
    EXPECT_EQ(play(jobWith({}), {noSound}).runs, (std::vector<std::string>{"convert own judged"}));
}

TEST(JobRuns, ASongThatLandsWithoutItsTagsSaysSo) {
    // Written ::Run because a TEST body is a member of a class derived from testing::Test, whose
    // own member Run would hide the type. The helpers outside the tests can use the plain name.
    auto addingFails = [](const ::Run& run) { return run.kind == RunKind::addCover; };
    // Neither the cover nor the tags alone could be added: the sound lands,
    // and both are told.
    Played bare = play(jobWith({.music = true}), {aacVideo, addingFails}, besidePicture());
    EXPECT_EQ(bare.runs, (std::vector<std::string>{"convert own judged", "addCover +a.jpg +tags", "addCover +tags"}));
    ASSERT_EQ(bare.end.land.size(), 1u);
    // With both joins failed, the converted part is what is left to land, so a finished conversion
    // is not lost over its extras.
    EXPECT_EQ(bare.end.land[0].first, "out.m4a.part");
    EXPECT_TRUE(bare.end.result.coverProblem);
    EXPECT_TRUE(bare.end.result.notes.tagsLeftOut);
    // The tags alone landed: nothing is missing but the cover.
    Played tagged = play(jobWith({.music = true}), {aacVideo, coverJoinFails}, besidePicture());
    EXPECT_FALSE(tagged.end.result.notes.tagsLeftOut);
    EXPECT_TRUE(tagged.end.result.coverProblem);
}

TEST(JobRuns, FFmpegsOwnChoiceIsHeldOnlyWhenItsMappingAgrees) {
    const Job job = jobWith({.copy = true});
    // Judged with FFmpeg left to choose, like "convert own copy judged" above. Both tracks of
    // twoLanguages are AAC LC, so the codec cannot change the answer and only the mapping can.
    const ::Run own{.kind = RunKind::convert, .pick = StreamPick{0, true, true}, .judged = true};
    std::vector<std::string> lines = twoLanguages;
    EXPECT_TRUE(runStillWanted(job, own, factsOf(lines)));
    // Now FFmpeg takes #0:1, the track that is not the default. The facts name #0:2 as its choice,
    // so the run must not go on.
    lines.back() = "  Stream #0:1 -> #0:0 (copy)";
    EXPECT_FALSE(runStillWanted(job, own, factsOf(lines)));
    // Before the mapping, the listing's default track stands.
    lines.pop_back();
    EXPECT_TRUE(runStillWanted(job, own, factsOf(lines)));
}

}  // namespace
