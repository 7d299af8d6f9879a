// -music with the real FFmpeg on clips the tests make, read back with
// ffprobe: the cover from a picture beside, the folder's picture, the file's
// own picture or a frame that is not black; the tags a source lacks; the
// chapters said; the same sound as without -music. With the stand-in: the
// FFmpeg starts each case costs, and a cover that fails costs no sound.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "expected_facts.h"
#include "real_ffmpeg.h"
#include "system/fs.h"
#include "tool_runner.h"

namespace {

// Two seconds of black, then a test picture: a video that fades in.
const std::vector<std::string> fadingIn = {"-f",
                                           "lavfi",
                                           "-i",
                                           "color=black:s=320x240:r=10:d=2",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc=s=320x240:r=10:d=2",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=f=440:d=4",
                                           "-filter_complex",
                                           "[0:v][1:v]concat=n=2:v=1[v]",
                                           "-map",
                                           "[v]",
                                           "-map",
                                           "2:a",
                                           "-c:v",
                                           "libx264",
                                           "-g",
                                           "5",
                                           "-c:a",
                                           "aac"};

// Fixture for the cases with the real FFmpeg. Each test makes its sources in its own scratch
// folder, converts them through tool(), and judges the outputs by what ffprobe and a decode say.
class Music : public RealFFmpegTest {
protected:
    ScratchDir dir;

    // Puts the fixed options in front, so a test lists only what it is about. The run starts
    // inside the scratch folder, which is why sources can be given by bare names and the printed
    // lines compared without a path.
    RunOutcome tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"-no-pause", "-ffmpeg", realFFmpeg});
        return runTool(args, {.cwd = dir.path});
    }
    // One frame of the test pattern in the given size; FFmpeg picks the encoder from the extension
    // in the name. The check is EXPECT and not ASSERT because ASSERT returns without a value,
    // which a function returning a string can't do.
    std::string picture(const std::string& name, const std::string& size) {
        EXPECT_TRUE(makeWithFFmpeg(dir / name, {"-f", "lavfi", "-i", "testsrc=s=" + size + ":d=1", "-frames:v", "1"}));
        return dir / name;
    }
};

// One batch with a different cover source for each file: a jpg beside, a webp beside, nothing but
// the video itself, no picture at all, and a picture inside the file. The names must stay
// distinct, since a picture belongs to the video with the same stem.
TEST_F(Music, EachCoverFromWhereItIsFoundAndTheSoundAsWithoutIt) {
    ASSERT_TRUE(makeWithFFmpeg(dir / "第1集.mp4", fadingIn));
    picture("第1集.jpg", "200x100");
    ASSERT_TRUE(makeWithFFmpeg(dir / "ep2.mp4", fadingIn));
    picture("ep2.webp", "120x90");
    ASSERT_TRUE(makeWithFFmpeg(dir / "fade.mp4", fadingIn));
    ASSERT_TRUE(makeWithFFmpeg(dir / "tone.m4a", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac"}));
    // An .mp4 that holds sound only. The rename also frees the name tone.m4a, which is where the
    // tool's own output for this file goes.
    ASSERT_TRUE(renameReplace(dir / "tone.m4a", dir / "tone.mp4").has_value());
    picture("own.png", "64x64");
    // The picture goes in as a Matroska attachment, and its mimetype tag tells a reader that the
    // attachment is a png.
    ASSERT_TRUE(makeWithFFmpeg(dir / "own.mkv", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac", "-attach",
                                                 dir / "own.png", "-metadata:s:t", "mimetype=image/png"}));
    // Left in place, own.png would count as a picture beside own.mkv, and the file's own picture
    // would never be tried.
    removeFile(dir / "own.png");

    RunOutcome r = tool({"-music", "第1集.mp4", "ep2.mp4", "fade.mp4", "tone.mp4", "own.mkv"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.contains("      封面: 第1集.jpg\n")) << r.out;
    EXPECT_TRUE(r.out.contains("      封面: ep2.webp\n")) << r.out;
    // The first two seconds are black, so the frame has to come from 00:02, where the test pattern
    // starts.
    EXPECT_TRUE(r.out.contains("      封面: 00:02 的画面\n")) << r.out;
    EXPECT_TRUE(r.out.contains("      封面: 源文件自带的封面\n")) << r.out;
    // Five files but four cover lines: tone.mp4 has neither a picture nor a frame to take, and
    // nothing is said about a cover for it.
    EXPECT_EQ(countOf(r.out, "      封面: "), 4) << r.out;

    struct Expected {
        std::string file;
        std::string cover;  // codec, size; empty: none
    };
    // Counts the files as the loop goes, so the list below must keep the order of the command
    // line: ep2 is second there and is expected to carry track 2/5.
    int place = 0;
    // The jpg and the png keep their codec and size. The webp arrives as png, and the frame from
    // the video is an mjpeg in the video's full size.
    for (const Expected& e : std::vector<Expected>{{"第1集.m4a", "mjpeg 200x100"},
                                                   {"ep2.m4a", "png 120x90"},
                                                   {"fade.m4a", "mjpeg 320x240"},
                                                   {"tone.m4a", ""},
                                                   {"own.m4a", "png 64x64"}}) {
        SCOPED_TRACE(e.file);
        // ffprobe prints one key per line, stream after stream. A sound stream has no width, so
        // the absence of "width=" means that there is no picture stream.
        const std::string video = probe(dir / e.file, "stream=codec_name,width,height:stream_disposition=attached_pic");
        if (e.cover.empty()) {
            EXPECT_FALSE(video.contains("width=")) << video;
        } else {
            // "mjpeg 200x100" is cut at the space into codec and size, then the size at the x,
            // which gives the lines codec_name=mjpeg, width=200 and height=100. The lines are
            // matched as one block, so they must belong to the same stream.
            const std::string codec = e.cover.substr(0, e.cover.find(' '));
            const std::string size = e.cover.substr(e.cover.find(' ') + 1);
            EXPECT_TRUE(video.contains("codec_name=" + codec + "\nwidth=" + size.substr(0, size.find('x')) +
                                       "\nheight=" + size.substr(size.find('x') + 1) + "\nDISPOSITION:attached_pic=1"))
                << video;
        }
        // Five files named from one folder: its album, numbered in the batch's order.
        const std::string stem = e.file.substr(0, e.file.size() - 4);
        // The whole output is compared, so a missing tag fails as well as a wrong one. For ep2.m4a
        // it reads title ep2, the scratch folder's name as album, and track 2/5.
        EXPECT_EQ(probe(dir / e.file, "format_tags=title,album,track"),
                  "TAG:title=" + stem + "\nTAG:album=" + baseName(dir.path) + "\nTAG:track=" + std::to_string(++place) +
                      "/5\n");
    }

    // The sound is the very same as without -music, and the frame taken is
    // not one of the black ones.
    ASSERT_EQ(tool({"-d", "plain", "第1集.mp4"}).exitCode, 0);
    // Compares decoded samples and not file bytes, because the cover and the tags make the files
    // themselves differ. The plain run went to a folder of its own so that both outputs exist at
    // once.
    EXPECT_EQ(pcmOf(dir / "第1集.m4a"), pcmOf(dir / "plain/第1集.m4a"));
    // Takes the cover back out of the finished song, so what is measured is the stored picture and
    // not the video.
    ASSERT_TRUE(makeWithFFmpeg(dir / "frame.png", {"-i", dir / "fade.m4a", "-map", "0:v", "-frames:v", "1"}));
    // Shrinking the grey picture to a single pixel leaves one raw byte on standard output: the
    // average brightness of the cover.
    const std::string luma = runProgram(realFFmpeg, {"-v", "error", "-i", dir / "frame.png", "-vf",
                                                     "format=gray,scale=1:1", "-f", "rawvideo", "-"})
                                 .out;
    ASSERT_EQ(luma.size(), 1u);
    // A black frame would come out near 0. The cast matters where char is signed: a brightness of
    // 200 would otherwise read as -56 and fail.
    EXPECT_GT(static_cast<unsigned char>(luma[0]), 60);
}

// A folder is named instead of files, so the tool has to find the episodes, order them, and build
// the album from the folder names.
TEST_F(Music, AFolderGivesItsPictureAlbumAndTrackNumbersAndCopiesKeepTheSamples) {
    dir.dir("剧集/S1");
    // Plain text order puts 第10集 before 第2集, as 1 sorts before 2. The track numbers checked below
    // ask for the order by number: 2 first, then 10.
    for (const char* name : {"第10集", "第2集"}) {
        ASSERT_TRUE(makeWithFFmpeg(dir / (std::string("剧集/S1/") + name + ".mp4"),
                                   {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                    "-c:v", "mpeg4", "-c:a", "aac", "-metadata", "artist=Band"}));
    }
    // No video has the stem Cover, so this can only be found as the folder's picture, and the
    // capitals check that the case of the name doesn't matter. Since -f mjpeg names the format,
    // writing it doesn't depend on the extension.
    ASSERT_TRUE(makeWithFFmpeg(dir / "剧集/S1/Cover.JPG",
                               {"-f", "lavfi", "-i", "testsrc=s=100x100:d=1", "-frames:v", "1", "-f", "mjpeg"}));
    RunOutcome r = tool({"-music", "-copy", "剧集"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Two lines, as the one picture serves both episodes.
    EXPECT_EQ(countOf(r.out, "      封面: 文件夹里的 Cover.JPG\n"), 2) << r.out;
    // The artist comes from the source and is kept, while title, album and track are filled in.
    // ffprobe prints tags in the order the file holds them, not the order asked for, so artist
    // stands second here.
    EXPECT_EQ(probe(dir / "剧集/S1/第2集.m4a", "format_tags=title,album,track,artist"),
              "TAG:title=第2集\nTAG:artist=Band\nTAG:album=剧集 S1\nTAG:track=1/2\n");
    EXPECT_EQ(probe(dir / "剧集/S1/第10集.m4a", "format_tags=track"), "TAG:track=2/2\n");
    // With -copy the packets are passed on unchanged, so source and output must decode to the same
    // samples.
    EXPECT_EQ(pcmOf(dir / "剧集/S1/第2集.m4a"), pcmOf(dir / "剧集/S1/第2集.mp4"));
}

// A second of sound and a small picture, without tags of its own.
const std::vector<std::string> shortEpisode = {
    "-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-f", "lavfi", "-i", "sine=d=1", "-c:v", "mpeg4", "-c:a", "aac"};

// Episode and season names repeat across the shows on purpose: 第1集 occurs three times and S1
// twice. Only the full path below the named folder keeps the outputs apart.
TEST_F(Music, TwoShowsUnderTheOutdirStayApartAndTheirSeasonsNameThem) {
    for (const char* episode : {"甄嬛传/S1/第1集", "甄嬛传/S1/第2集", "甄嬛传/S2/第1集", "琅琊榜/S1/第1集"}) {
        dir.dir(dirName(episode));
        ASSERT_TRUE(makeWithFFmpeg(dir / (std::string(episode) + ".mp4"), shortEpisode));
    }
    RunOutcome r = tool({"-music", "-copy", "-d", "out", "甄嬛传", "琅琊榜"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The counter runs over the whole batch while the track number starts again in each folder:
    // 甄嬛传/S2/第1集 is [3/4] here but track 1/1 in its tags below.
    for (const char* line :
         {"[1/4] 甄嬛传/S1/第1集.mp4\n", "[3/4] 甄嬛传/S2/第1集.mp4\n", "[4/4] 琅琊榜/S1/第1集.mp4\n"}) {
        EXPECT_TRUE(r.out.contains(line)) << line << r.out;
    }
    struct Song {
        const char* file;
        const char* tags;
    };
    // Each output repeats the show's folder and the season's folder under out, and the album joins
    // the same two names with a space.
    for (const Song& song :
         std::vector<Song>{{"out/甄嬛传/S1/第1集.m4a", "TAG:title=第1集\nTAG:album=甄嬛传 S1\nTAG:track=1/2\n"},
                           {"out/甄嬛传/S1/第2集.m4a", "TAG:title=第2集\nTAG:album=甄嬛传 S1\nTAG:track=2/2\n"},
                           {"out/甄嬛传/S2/第1集.m4a", "TAG:title=第1集\nTAG:album=甄嬛传 S2\nTAG:track=1/1\n"},
                           {"out/琅琊榜/S1/第1集.m4a", "TAG:title=第1集\nTAG:album=琅琊榜 S1\nTAG:track=1/1\n"}}) {
        EXPECT_EQ(probe(dir / song.file, "format_tags=title,album,track"), song.tags) << song.file;
    }
    // If the show's folder were dropped from the path, both seasons named S1 would meet in out/S1
    // and their first episodes would claim the same file.
    EXPECT_FALSE(fileStat(dir / "out/S1").has_value());
}

// Only files are named here, yet the album must still come from the folder they share, together
// with the folder above it.
TEST_F(Music, FilesDroppedFromOneFolderAreAnAlbum) {
    dir.dir("琅琊榜/第一季");
    for (const char* episode : {"琅琊榜/第一季/第1集.mp4", "琅琊榜/第一季/第2集.mp4"}) {
        ASSERT_TRUE(makeWithFFmpeg(dir / episode, shortEpisode));
    }
    // As dropped on the icon: each file named, in the order Explorer passes them.
    RunOutcome r = tool({"-music", "-copy", "琅琊榜/第一季/第2集.mp4", "琅琊榜/第一季/第1集.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The order of the arguments decides the track: 第2集 was named first, so it is 1/2. This
    // differs from a named folder, where the tool sorts the episodes itself.
    EXPECT_EQ(probe(dir / "琅琊榜/第一季/第2集.m4a", "format_tags=title,album,track"),
              "TAG:title=第2集\nTAG:album=琅琊榜 第一季\nTAG:track=1/2\n");
    EXPECT_EQ(probe(dir / "琅琊榜/第一季/第1集.m4a", "format_tags=album,track"),
              "TAG:album=琅琊榜 第一季\nTAG:track=2/2\n");
}

// The title follows the output's name, 晴天, not the source's, 歌. Both ways of naming an output are
// tried: -o, and a second name at the end.
TEST_F(Music, ANamedOutputTitlesTheSong) {
    ASSERT_TRUE(makeWithFFmpeg(dir / "歌.mp4", shortEpisode));
    for (const std::vector<std::string>& named :
         {std::vector<std::string>{"-o", "晴天.m4a", "歌.mp4"}, std::vector<std::string>{"歌.mp4", "晴天.m4a"}}) {
        // Both rounds write the same 晴天.m4a, so the second one needs -y.
        std::vector<std::string> args = {"-y", "-music"};
        args.insert(args.end(), named.begin(), named.end());
        RunOutcome r = tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // A file alone keeps no album.
        EXPECT_EQ(probe(dir / "晴天.m4a", "format_tags=title,album,track"), "TAG:title=晴天\n") << named[0];
    }
}

// The source's title is Live while its file name is live, so the capital letter shows which of the
// two ended up in the song.
TEST_F(Music, ChaptersAreSaidAndTheSourcesOwnTitleStays) {
    // Times are in milliseconds because of TIMEBASE=1/1000: one chapter from 0 to 1 s, the other
    // from 1 to 3 s. The title stands before the first [CHAPTER], which makes it the title of the
    // whole file.
    const std::string meta = dir.file("meta.txt",
                                      ";FFMETADATA1\ntitle=Live\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                                      "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\n");
    // Inputs count from 0, so the tone is input 0 and the metadata file is input 1, from which
    // both tags and chapters are taken.
    ASSERT_TRUE(makeWithFFmpeg(dir / "live.mkv", {"-f", "lavfi", "-i", "sine=d=3", "-i", meta, "-map", "0",
                                                  "-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac"}));
    picture("live.jpg", "32x32");
    RunOutcome r = tool({"-music", "-copy", "live.mkv"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.contains("（原音轨直接复制，含 2 个章节）\n")) << r.out;
    EXPECT_EQ(probe(dir / "live.m4a", "format_tags=title"), "TAG:title=Live\n");
    // The second chapter starts at 1000 ms, which ffprobe prints as 1.000000. Its presence shows
    // that the chapters reached the song with the cover added.
    EXPECT_TRUE(probe(dir / "live.m4a", "chapter=start_time").contains("start_time=1.000000")) << r.out;
}

TEST_F(Music, EveryChapterFileOfASplitHoldsTheCover) {
    // B starts between two of a picture's 1/25 s steps: a cover moved to its
    // very start would round down before it and be dropped.
    const std::string meta = dir.file("meta.txt",
                                      ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1010\ntitle=A\n"
                                      "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1010\nEND=3000\ntitle=B\n");
    // The metadata file has to follow the three inputs, which fill the first 12 entries at four
    // each. It becomes input 3, the number that -map_chapters names; inserted any earlier it would
    // shift the inputs that the filter and -map refer to.
    std::vector<std::string> args = fadingIn;
    args.insert(args.begin() + 12, {"-i", meta});
    args.insert(args.end(), {"-map_chapters", "3"});
    ASSERT_TRUE(makeWithFFmpeg(dir / "live.mp4", args));
    // The cover is added by different routes when encoding and when copying, so both are run. The
    // second round overwrites the first one's files, hence -y.
    for (const char* copy : {"-copy=false", "-copy"}) {
        SCOPED_TRACE(copy);
        RunOutcome r = tool({"-y", copy, "-music", "-split", "live.mp4"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // One frame is chosen for the whole source. Piece A ends at 1.01 s and is black
        // throughout, yet it carries the picture from 00:02 like piece B.
        EXPECT_TRUE(r.out.contains("      封面: 00:02 的画面\n")) << r.out;
        for (const char* piece : {"live - 01 A.m4a", "live - 02 B.m4a"}) {
            EXPECT_TRUE(probe(dir / piece, "stream_disposition=attached_pic").contains("attached_pic=1")) << piece;
        }
    }
}

// Two ways to lose a cover: a video that can't be decoded, and a picture file that is no picture.
// In both the run succeeds, says why there is no cover, and leaves a song with sound only.
TEST_F(Music, ADamagedVideoOrPictureCostsTheCoverNotTheSound) {
    ASSERT_TRUE(makeWithFFmpeg(dir / "clip.mp4", fadingIn));
    // The video's decoder set-up is overwritten: no frame can be decoded.
    std::string bytes = readFile(dir / "clip.mp4");
    // The avcC box in an MP4 holds the set-up the H.264 decoder needs before it can decode a
    // frame.
    const std::size_t setup = bytes.find("avcC");
    ASSERT_NE(setup, std::string::npos);
    // Counted from the name, bytes 0 to 3 are "avcC" and 4 to 8 the fixed fields, so the damage
    // starts at the parameter sets. As many bytes go in as come out: a change of length would
    // break the box sizes around it and could make the sound unreadable too.
    bytes.replace(setup + 9, 20, std::string(20, '\xff'));
    dir.file("damaged.mp4", bytes);
    ASSERT_TRUE(makeWithFFmpeg(dir / "broken.mp4", fadingIn));
    // The video of broken.mp4 is intact, but the picture beside it has been chosen. The notice
    // must name that picture, and no frame is taken in its place.
    dir.file("broken.jpg", "not a picture");
    RunOutcome r = tool({"-music", "damaged.mp4", "broken.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.contains("      注意: 视频画面读不出来，没有加封面\n")) << r.out;
    EXPECT_TRUE(r.out.contains("      注意: 封面图片 broken.jpg 读不出来，没有加封面\n")) << r.out;
    for (const char* out : {"damaged.m4a", "broken.m4a"}) {
        // Exactly one stream, and it is sound: no empty or half-made picture stream may stay
        // behind.
        EXPECT_EQ(probe(dir / out, "stream=codec_type"), "codec_type=audio\n") << out;
    }
    // A lost cover is a notice and not a failed conversion, so the output must not contain 命令.
    EXPECT_FALSE(r.out.contains("命令")) << r.out;
}

// ---- the stand-in: how many starts, and what each carries --------------------

class MusicWithStandIn : public ::testing::Test {
protected:
    ScratchDir dir;
    // Uses dir, so it must stay declared after it: members are set up in the order of their
    // declaration.
    std::string log = dir / "args.log";

    std::string input(const std::string& name, const std::string& settings) {
        const std::string path = dir.file(name, "video");
        std::ofstream(path + ".fake") << settings << "\n";
        return path;
    }
    // Every run logs its arguments, also the one whose input is the output.
    RunOutcome tool(const std::vector<std::string>& args) {
        // Unlike in Music, no working folder is set, so the tests pass full paths.
        std::vector<std::string> full = {"-no-pause", "-ffmpeg", fakeFFmpeg};
        full.insert(full.end(), args.begin(), args.end());
        return runTool(full, {.env = {"FAKE_FFMPEG_ARGS_LOG=" + log}});
    }
    // Cuts the log into one string per FFmpeg start. Each run ends with the line "--end--", eight
    // characters with its line break, which stays in the piece so that it compares equal to what
    // argumentsLog() builds. An empty log gives no runs.
    std::vector<std::string> runs() {
        std::vector<std::string> all;
        const std::string text = readFile(log);
        for (std::size_t at = 0, end; (end = text.find("--end--\n", at)) != std::string::npos; at = end + 8) {
            all.push_back(text.substr(at, end + 8 - at));
        }
        return all;
    }
};

// What FFmpeg prints about a source with one picture and one AAC track. The line breaks are
// written as a backslash and an n, which keeps the listing on one line of the settings file.
const std::string listing =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 30 fps (default)\\n"
    "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)\\n"
    "Stream mapping:\\n";

TEST_F(MusicWithStandIn, StartsPerFileAndWhatEachRunCarries) {
    // Encoding, a picture file joins the finished output in a short run of
    // its own; copying, the run itself carries it.
    const std::string beside = input("beside.mp4", "STDERR=" + listing);
    dir.file("beside.jpg", "jpeg");
    RunOutcome r = tool({"-music", beside});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string part = dir / "beside.m4a.part";
    auto encoded = runs();
    ASSERT_EQ(encoded.size(), 2u);
    // The sound as without -music; the picture and the tags after it.
    EXPECT_EQ(encoded[0], ffmpegArgumentsLog(beside, "128k", part));
    // The second run reads the finished sound and the picture, and copies both. Sound is mapped
    // from input 0 and the picture from input 1, so swapping the two -i pairs would break the
    // mapping.
    std::string remux =
        argumentsLog({"-hide_banner", "-nostdin", "-y",   "-i",        part,           "-i",   dir / "beside.jpg",
                      "-map",         "0:a",      "-map", "1:0",       "-c:v",         "copy", "-disposition:v:0",
                      "attached_pic", "-c:a",     "copy", "-metadata", "title=beside", "-f",   "mp4"});
    // Without its end marker this is the start of the expected arguments, so whatever follows "-f
    // mp4" in that run is left open.
    remux.resize(remux.size() - std::string("--end--\n").size());
    EXPECT_TRUE(encoded[1].starts_with(remux)) << encoded[1];
    ::unlink(log.c_str());
    // The log was deleted before this, so runs() counts only the new starts. The output of the
    // first run is there already, hence -y.
    r = tool({"-music", "-y", "-copy", beside});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // A single start: source and picture are read together, the first sound track is copied, and
    // the result goes straight to the .part file.
    EXPECT_EQ(runs(), (std::vector<std::string>{argumentsLog({"-hide_banner",
                                                              "-nostdin",
                                                              "-y",
                                                              "-i",
                                                              beside,
                                                              "-i",
                                                              dir / "beside.jpg",
                                                              "-map",
                                                              "0:a:0",
                                                              "-map",
                                                              "1:0",
                                                              "-c:v",
                                                              "copy",
                                                              "-disposition:v:0",
                                                              "attached_pic",
                                                              "-c:a",
                                                              "copy",
                                                              "-metadata",
                                                              "title=beside",
                                                              "-f",
                                                              "mp4",
                                                              part})}));

    // A source with a title of its own: the run that set another is ended.
    ::unlink(log.c_str());
    // The title is put in before the first Stream line, where FFmpeg lists the tags of the file as
    // a whole; after that line it would belong to a stream.
    const std::string titled = input("titled.mp4", "STDERR=" + listing.substr(0, listing.find("  Stream")) +
                                                       "  Metadata:\\n    title           : Song\\n" +
                                                       listing.substr(listing.find("  Stream")));
    dir.file("titled.png", "png");
    r = tool({"-music", "-copy", titled});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto two = runs();
    // The first run sets the file name as title before the listing is known. Once the listing
    // shows a title, a second run starts without one, and FFmpeg then carries the source's own
    // over.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(two[0].contains("title=titled\n"));
    EXPECT_FALSE(two[1].contains("title="));

    // No picture: a short run takes a frame, and its listing settles the rest.
    ::unlink(log.c_str());
    // The second setting is for the run that writes an mjpeg. Its output also has a showinfo line,
    // from which the tool learns the time of the frame it got.
    const std::string framed = input("framed.mp4", "STDERR=" + listing + "\nSTDERR@mjpeg=" + listing +
                                                       "[Parsed_showinfo_4 @ 0x1] n:   0 pts: 1 pts_time:83.5\\n");
    r = tool({"-music", "-copy", framed});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // 83.5 s is rounded up to 84 s, which is 01:24.
    EXPECT_TRUE(r.out.contains("      封面: 01:24 的画面\n")) << r.out;
    auto frameRuns = runs();
    // Two starts and no third one just to read the listing: the frame run prints it as well.
    ASSERT_EQ(frameRuns.size(), 2u);
    // Only key frames are decoded while looking for a frame, which keeps this extra run short.
    EXPECT_TRUE(frameRuns[0].contains("-skip_frame\nnokey\n"));
    // The name of the frame's file isn't known beforehand, so it is read from the log: the
    // argument after the last "mjpeg", six characters with its line break, up to the next line
    // break.
    const std::size_t named = frameRuns[0].rfind("mjpeg\n") + 6;
    const std::string frameFile = frameRuns[0].substr(named, frameRuns[0].find('\n', named) - named);
    EXPECT_TRUE(frameRuns[1].contains("-i\n" + frameFile + "\n-map\n0:a:0\n-map\n1:0\n")) << frameRuns[1];
    // The frame's file is temporary and must be gone once the song is done.
    EXPECT_FALSE(fileExists(frameFile));
}

// The sound is finished before the cover is tried, so whatever goes wrong with the cover must
// still leave a complete song with its tags.
TEST_F(MusicWithStandIn, ACoverFFmpegRefusesIsLeftOutAndTheSoundLands) {
    struct Case {
        std::string coverRun;  // what the run that adds the cover does
        std::string notice;
    };
    // First the cover run fails without a reason and without an output, and the picture is blamed.
    // Then it reports a full disk and leaves an empty file, and the notice must name the disk
    // instead of the picture.
    const std::vector<Case> cases = {
        {"EXIT@attached_pic=1\nOUTPUT@attached_pic=none\n", "      注意: 封面图片 cover.png 读不出来，没有加封面\n"},
        {"STDERR@attached_pic=Error writing trailer: No space left on device\\n\nEXIT@attached_pic=1\n"
         "OUTPUT@attached_pic=empty\n",
         "      注意: 没有加封面：磁盘空间不足，请清理输出所在的磁盘，或用 -d 把输出放到别的磁盘\n"},
    };
    const std::string clip = input("clip.mp4", "STDERR=" + listing);
    dir.file("cover.png", "png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coverRun);
        ::unlink(log.c_str());
        // The run that adds the cover reads the finished output.
        dir.file("clip.m4a.part.fake", c.coverRun);
        // The second case finds clip.m4a from the first one, hence -y.
        RunOutcome r = tool({"-music", "-y", clip});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(r.out.contains(c.notice)) << r.out;
        // The sound, the run that failed to add the cover, then the tags alone.
        auto all = runs();
        // The third start makes up for the failed one: the tags were to come in with the cover, so
        // they have to be added without it.
        ASSERT_EQ(all.size(), 3u);
        EXPECT_TRUE(all[1].contains("attached_pic\n"));
        EXPECT_TRUE(all[2].contains("title=clip\n"));
        EXPECT_FALSE(all[2].contains("attached_pic\n"));
        EXPECT_EQ(readFile(dir / "clip.m4a"), std::string(4096, 'm'));
        for (const std::string& name : listDir(dir.path).value_or(std::vector<std::string>{})) {
            EXPECT_FALSE(name.ends_with(".part")) << name;
        }
    }
}

// A picture lies beside the source, but without -music it must not be looked at. The whole log is
// compared, so an additional start would fail the test as well as a changed argument.
TEST_F(MusicWithStandIn, WithoutTheOptionTheSameArguments) {
    const std::string clip = input("clip.mp4", "STDERR=" + listing);
    dir.file("clip.jpg", "jpeg");
    ASSERT_EQ(tool({clip}).exitCode, 0);
    EXPECT_EQ(readFile(log), ffmpegArgumentsLog(clip, "128k", dir / "clip.m4a.part"));
}

}  // namespace
