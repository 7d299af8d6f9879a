// What -music decides without FFmpeg: which picture is the cover, what the
// listing says of a file's pictures and of the frame written, the tags a
// source lacks, and the arguments that carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/cover_choice.h"
#include "convert/frame_grab.h"
#include "convert/job.h"
#include "convert/music_tags.h"
#include "ffmpeg/ffmpeg_streams.h"

using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;

TEST(CoverChoice, TheInputsOwnPictureFirstThenTheFolders) {
    struct Case {
        Names names;
        std::string file;  // empty: none
        CoverKind kind;
        bool toPng;
    };
    // A picture with the input's stem beats the folder's pictures, whatever the order of the
    // names. Among the folder's, cover wins over folder, front over poster and poster over
    // albumart, in any case. A jpg or png of the same stem wins over a webp, the one kind here
    // that has to be turned into a png.
    const std::vector<Case> cases = {
        {{"第1集.jpg", "cover.jpg"}, "d/第1集.jpg", CoverKind::besideImage, false},
        {{"第1集.WEBP", "第1集.PNG"}, "d/第1集.PNG", CoverKind::besideImage, false},
        {{"第1集.webp"}, "d/第1集.webp", CoverKind::besideImage, true},
        {{"第1集.jpeg", "第1集.webp"}, "d/第1集.jpeg", CoverKind::besideImage, false},
        {{"第2集.jpg", "Folder.PNG", "COVER.png"}, "d/COVER.png", CoverKind::folderImage, false},
        {{"folder.jpg", "cover.png"}, "d/cover.png", CoverKind::folderImage, false},
        {{"Poster.JPEG", "front.png"}, "d/front.png", CoverKind::folderImage, false},
        {{"albumart.webp", "poster.jpg"}, "d/poster.jpg", CoverKind::folderImage, false},
        {{"AlbumArt.WebP"}, "d/AlbumArt.WebP", CoverKind::folderImage, true},
        // Another episode's picture, a name that only begins like the input's,
        // and a picture of a kind none of the players reads are no cover.
        {{"第2集.jpg", "第1集.mp4.jpg", "第1集x.jpg", "cover.gif", "covers.jpg", "poster.bmp"},
         "",
         CoverKind::besideImage,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names));
        auto cover = coverPictureAmong("d/第1集.mp4", c.names);
        // An empty file means that no cover is expected, so the kind and toPng of that row are not
        // compared.
        if (c.file.empty()) {
            EXPECT_FALSE(cover.has_value());
            continue;
        }
        ASSERT_TRUE(cover.has_value());
        EXPECT_EQ(cover->file, c.file);
        EXPECT_EQ(cover->kind, c.kind);
        EXPECT_EQ(cover->toPng, c.toPng);
    }
}

TEST(CoverChoice, AmongAttachmentsTheOneNamedCoverFirst) {
    // Feeds the lines FFmpeg prints for a Matroska file with attachments, one picture per name. A
    // filename line belongs to the stream line before it, so the order of the calls matters.
    auto ownOf = [](const std::vector<std::string>& names) {
        InputListing listing;
        listing.line("Input #0, matroska,webm, from 'a.mkv':");
        listing.line("Stream #0:0: Audio: aac (LC), 44100 Hz, mono, fltp");
        // The sound is stream 0:0, so the pictures count from 1.
        int index = 1;
        for (const std::string& name : names) {
            listing.line("Stream #0:" + std::to_string(index++) +
                         ": Video: mjpeg (Baseline), yuvj420p(pc), 64x64, 90k tbn (attached pic)");
            listing.line("Metadata:");
            listing.line("filename        : " + name);
            listing.line("mimetype        : image/jpeg");
        }
        const VideoStream* own = ownPictureAmong(listing.videos);
        return own ? own->fileName : std::string("none");
    };
    // The name cover comes first, then small_cover, in any case; cover_land is neither. Otherwise
    // the first picture listed is taken, so back.jpg wins over front.jpg, and without pictures
    // there is none.
    EXPECT_EQ(ownOf({"cover_land.jpg", "cover.jpg"}), "cover.jpg");
    EXPECT_EQ(ownOf({"cover_land.jpg", "Small_Cover.PNG", "COVER.PNG"}), "COVER.PNG");
    EXPECT_EQ(ownOf({"back.jpg", "small_cover.jpg"}), "small_cover.jpg");
    EXPECT_EQ(ownOf({"back.jpg", "front.jpg"}), "back.jpg");
    EXPECT_EQ(ownOf({}), "none");
}

TEST(CoverChoice, OnWindowsTheNameMatchesInAnyCase) {
    auto windows = coverPictureAmong("C:\\剧集\\ep1.mp4", {"EP1.JPG"}, PathStyle::windows);
    ASSERT_TRUE(windows.has_value());
    // The result keeps the folder's spelling, EP1.JPG, and not the input's ep1.
    EXPECT_EQ(windows->file, "C:\\剧集\\EP1.JPG");
    // Under POSIX the input's stem must match exactly, so EP1 belongs to another file.
    EXPECT_FALSE(coverPictureAmong("/剧集/ep1.mp4", {"EP1.JPG"}, PathStyle::posix).has_value());
}

TEST(CoverChoice, TheStemIsTheNameWithoutItsLastExtension) {
    // The stem of a.b.mkv is a.b, so a.jpg is not this input's picture. An input without a folder
    // gives a cover without one.
    auto cover = coverPictureAmong("a.b.mkv", {"a.jpg", "a.b.png"});
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(cover->file, "a.b.png");
}

TEST(VideoStreamLine, PicturesAndMovingVideoAreToldApart) {
    auto movie = parseVideoStreamLine(
        "Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv), 1280x720, 25 fps (default)");
    ASSERT_TRUE(movie.has_value());
    EXPECT_EQ(movie->index, 0);
    EXPECT_EQ(movie->codec, "h264");
    EXPECT_FALSE(movie->attachedPicture);
    auto cover = parseVideoStreamLine("Stream #0:3: Video: png, rgb24(pc), 600x600, 90k tbr, 90k tbn (attached pic)");
    ASSERT_TRUE(cover.has_value());
    // The index counts streams of all kinds, as in #0:3, unlike the track number of a StreamPick,
    // which counts sound alone.
    EXPECT_EQ(cover->index, 3);
    EXPECT_EQ(cover->codec, "png");
    EXPECT_TRUE(cover->attachedPicture);
    // A sound stream is no video, and a stream of a second input, #1:0, is not accepted either.
    EXPECT_FALSE(parseVideoStreamLine("Stream #0:1(jpn): Audio: aac (LC), 48000 Hz, stereo, fltp").has_value());
    EXPECT_FALSE(parseVideoStreamLine("Stream #1:0: Video: mjpeg, yuvj420p(pc), 64x64").has_value());

    InputListing listing;
    for (const char* line : {"Input #0, matroska,webm, from 'a.mkv':", "Stream #0:0: Video: vp9, yuv420p(tv), 64x48",
                             "Stream #0:1: Audio: opus, 48000 Hz, stereo, fltp",
                             "Stream #0:2: Video: mjpeg (Baseline), yuvj420p(pc), 60x60 (attached pic)",
                             "Input #1, png_pipe, from 'c.png':", "Stream #1:0: Video: png, rgb24, 64x64"}) {
        listing.line(line);
    }
    // The picture under Input #1 is left out, which leaves two videos and one sound track of the
    // first input. Fatal, because the next line reads the second video.
    ASSERT_EQ(listing.videos.size(), 2u);
    EXPECT_TRUE(listing.videos[1].attachedPicture);
    EXPECT_EQ(listing.tracks.size(), 1u);
}

TEST(FrameReport, TheTimeOfTheFrameWritten) {
    // The time comes from showinfo's pts_time, in seconds: 18 is 18 s and 3.96 is 3960 ms. A
    // showinfo line without it, a progress line that happens to hold it, and a time that is not a
    // number all give nothing.
    EXPECT_EQ(reportedFrameTime("[Parsed_showinfo_4 @ 0x55d] n:   0 pts: 230400 pts_time:18      duration: 512"), 18s);
    EXPECT_EQ(reportedFrameTime("[Parsed_showinfo_4 @ 0x1] n:   1 pts:  50688 pts_time:3.96    pos: 7"), 3960ms);
    EXPECT_FALSE(reportedFrameTime("[Parsed_showinfo_4 @ 0x1] color_range:pc color_space:unknown").has_value());
    EXPECT_FALSE(reportedFrameTime("frame=    1 fps=0.0 pts_time:3 q=3.0").has_value());
    EXPECT_FALSE(reportedFrameTime("[Parsed_showinfo_4 @ 0x1] n: 0 pts_time:nan").has_value());
}

// Builds a job as the batch would hold it. A label stands for a file that came from a folder
// input; an empty one for a file named by itself. The output is just the input with .m4a added, so
// tests that depend on it set their own.
Job jobIn(const std::string& input, const std::string& label) {
    Job job;
    job.input = input;
    job.output = input + ".m4a";
    job.bitrate = "128k";
    job.label = label;
    return job;
}

TEST(MusicTags, FolderFilesAreNumberedWithinTheirOwnFolder) {
    std::vector<Job> jobs = {jobIn("剧集/S1/第1集.mp4", "S1/第1集.mp4"), jobIn("别处/单独.mp4", ""),
                             jobIn("剧集/S2/第1集.mp4", "S2/第1集.mp4"), jobIn("剧集/S1/第2集.mp4", "S1/第2集.mp4"),
                             jobIn("./第9集.mkv", "第9集.mkv")};
    // Tracks are counted per folder in the batch's order, even when the folder's files are apart:
    // S1 gets 1/2 and 2/2 around the 1/1 of S2. The file without a label is alone in its folder
    // and gets nothing. ./第9集.mkv has no folder in its path, so its album is the last part of the
    // working directory, 下载.
    numberFolderTracks(jobs, "/home/u/下载");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"剧集 S1", "1/2"}, {"", ""}, {"剧集 S2", "1/1"}, {"剧集 S1", "2/2"}, {"下载", "1/1"}};
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].folderAlbum, expected[i].first) << jobs[i].input;
        EXPECT_EQ(jobs[i].folderTrack, expected[i].second) << jobs[i].input;
    }
}

TEST(MusicTags, OnlyWhatTheSourceLacks) {
    Job job = jobIn("剧集/S1/第1集.mp4", "S1/第1集.mp4");
    job.folderAlbum = "S1";
    job.folderTrack = "1/2";
    using Tags = std::vector<std::pair<std::string, std::string>>;
    // With an untagged source the title is the input's name without its extension, and the album
    // and track are those the job carries.
    EXPECT_EQ(musicTags(job, ChapterListing{}), (Tags{{"title", "第1集"}, {"album", "S1"}, {"track", "1/2"}}));
    ChapterListing tagged;
    tagged.title = "Opening";
    tagged.track = "3";
    // The source's own title and track are left alone; the album is still added, because the
    // source has none.
    EXPECT_EQ(musicTags(job, tagged), (Tags{{"album", "S1"}}));
    // A leading dot starts no extension, so the whole name is the title. The job has no folder
    // album or track, so neither tag is written.
    EXPECT_EQ(musicTags(jobIn("d/.hidden", ""), ChapterListing{}), (Tags{{"title", ".hidden"}}));
}

TEST(MusicAlbums, AFolderNamedOnlyForItsSeasonOrDiscNamesItsShowToo) {
    // A word for a part followed by a number, with or without a blank, dot, dash or underscore
    // between them. Numbers may be digits, full-width digits, Roman or Chinese numerals; the
    // Chinese names put theirs between 第 and the word. Case and blanks around the name do not
    // matter.
    for (const char* name :
         {"S1",       "s01",     "S 2",    "S.3",    "Season 2", "SEASON02", "season.10", "Series 3", "Staffel 1",
          "CD1",      "cd 2",    "CD-3",   "Disc 2", "disk_1",   "DVD 2",    "Vol.3",     "vol 4",    "Volume 12",
          "Vol. III", "Part II", "Pt.2",   "Book 1", "第一季",   "第2季",    "第 3 季",   "第十二季", "第１季",
          "第二部",   "第3辑",   "第一卷", "第2张",  "第二期",   "  S1 "}) {
        EXPECT_TRUE(namesOnlyAPart(name)) << name;
    }
    // A name that says more than the part, or is not a part at all.
    for (const char* name : {"甄嬛传", "S1 花絮", "Season", "S", "SI", "CDX", "Season 2 (2012)", "第1集", "第一季番外",
                             "第季", "Sx1", "Seasons 2", "Special 1", "1", "S1E1", "Disc2of3", "Best of Vol"}) {
        // The word alone (Season), the number alone (1) and a part with more text after it (S1 花絮)
        // all fail. SI and CDX stay names, although their ends could be read as Roman numerals:
        // the ones accepted above stand after a space.
        EXPECT_FALSE(namesOnlyAPart(name)) << name;
    }

    struct Case {
        std::string folder;
        std::string album;
    };
    // The folder's name is extended upward for as long as it names just a part, then joined from
    // the top down: CD2 needs S1, S1 needs 甄嬛传, which gives "甄嬛传 S1 CD2". 精选集 says enough and
    // stays alone.
    const std::vector<Case> cases = {
        {"/剧/甄嬛传/S1", "甄嬛传 S1"},
        {"/剧/甄嬛传/Season 2/", "甄嬛传 Season 2"},
        {"/剧/琅琊榜/第一季", "琅琊榜 第一季"},
        {"/剧/精选集", "精选集"},
        {"/音乐/Abbey Road/CD1", "Abbey Road CD1"},
        {"/剧/甄嬛传/S1/CD2", "甄嬛传 S1 CD2"},  // each part names the one above it
        {"S1", "下载 S1"},                       // relative to /home/u/下载
        {".", "下载"},
        {"/S1", "S1"},  // nothing above it to name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(albumName(c.folder, "/home/u/下载"), c.album) << c.folder;
    }
    // "." is the working directory, S2, which still needs the show above it. ".." from 花絮 is the
    // same S2 folder, so both give one album.
    EXPECT_EQ(albumName(".", "/剧/甄嬛传/S2"), "甄嬛传 S2");
    EXPECT_EQ(albumName("..", "/剧/甄嬛传/S2/花絮"), "甄嬛传 S2");
}

TEST(MusicAlbums, FilesThatShareAFolderAreAnAlbumInTheBatchsOrder) {
    struct Case {
        const char* what;
        std::vector<Job> jobs;
        std::vector<std::pair<std::string, std::string>> tags;  // album and track of each
    };
    // Files of one folder share an album if there are at least two of them or if one came from a
    // folder input. So a lone file with a label is 1/1, while a lone file without one gets no
    // tags. Tracks follow the batch's order and not the names: 第2集 listed first is track 1. A
    // leading ./ does not make a different folder.
    const std::vector<Case> cases = {
        {"a selection from one folder",
         {jobIn("甄嬛传/S1/第2集.mp4", ""), jobIn("甄嬛传/S1/第1集.mp4", ""), jobIn("./甄嬛传/S1/第3集.mkv", "")},
         {{"甄嬛传 S1", "1/3"}, {"甄嬛传 S1", "2/3"}, {"甄嬛传 S1", "3/3"}}},
        {"a file named alone keeps no album",
         {jobIn("甄嬛传/S1/第1集.mp4", ""), jobIn("琅琊榜/第1集.mp4", ""), jobIn("琅琊榜/第2集.mp4", "")},
         {{"", ""}, {"琅琊榜", "1/2"}, {"琅琊榜", "2/2"}}},
        {"one file alone", {jobIn("歌.mp4", "")}, {{"", ""}}},
        {"a file named beside a folder input's joins its album",
         {jobIn("专辑/01.mp4", "01.mp4"), jobIn("专辑/02.mp4", "02.mp4"), jobIn("专辑/bonus.flac", "")},
         {{"专辑", "1/3"}, {"专辑", "2/3"}, {"专辑", "3/3"}}},
        {"two shows kept apart",
         {jobIn("甄嬛传/S1/第1集.mp4", "甄嬛传/S1/第1集.mp4"), jobIn("琅琊榜/S1/第1集.mp4", "琅琊榜/S1/第1集.mp4"),
          jobIn("琅琊榜/S1/第2集.mp4", "琅琊榜/S1/第2集.mp4")},
         {{"甄嬛传 S1", "1/1"}, {"琅琊榜 S1", "1/2"}, {"琅琊榜 S1", "2/2"}}},
    };
    // Copied, because numberFolderTracks writes into the jobs and the table is const.
    for (Case c : cases) {
        numberFolderTracks(c.jobs, "/home/u/剧");
        for (std::size_t i = 0; i < c.jobs.size(); ++i) {
            EXPECT_EQ(c.jobs[i].folderAlbum, c.tags[i].first) << c.what << ": " << c.jobs[i].input;
            EXPECT_EQ(c.jobs[i].folderTrack, c.tags[i].second) << c.what << ": " << c.jobs[i].input;
        }
    }
}

TEST(MusicTags, ANamedOutputGivesTheTitle) {
    Job job = jobIn("下载/歌.mp4", "");
    job.output = "音乐/晴天.m4a";
    using Tags = std::vector<std::pair<std::string, std::string>>;
    // The output is already called 晴天 here, but until outputNamed is set the title still comes
    // from the input.
    EXPECT_EQ(musicTags(job, ChapterListing{}), (Tags{{"title", "歌"}}));
    job.outputNamed = true;
    EXPECT_EQ(musicTags(job, ChapterListing{}), (Tags{{"title", "晴天"}}));
    ChapterListing titled;
    titled.title = "Sunny Day";
    // A title in the source wins over both names, and with no folder album or track there is
    // nothing left to write.
    EXPECT_EQ(musicTags(job, titled), Tags{});
}

TEST(MusicArguments, TheCoverTakesThePlaceOfNoVideoAndTheTagsComeLast) {
    Job job = jobIn("a.mp4", "");
    job.output = "a.m4a";
    // The picture is a file of its own that must become a png: it turns into a second -i, is
    // mapped as 1:0 and gets "-c:v png".
    CoverArt picture{CoverKind::besideImage, "a.webp", 0, true, {}};
    MusicExtras extras{picture, {{"title", "a"}}};
    // The format is named with -f because FFmpeg guesses it from the extension, and .part tells it
    // nothing.
    EXPECT_EQ(job.ffmpegArgsWritingTo("a.m4a.part", StreamPick{1, true}, &extras),
              (Names{"-hide_banner", "-nostdin", "-y",   "-i",        "a.mp4",   "-i",  "a.webp",
                     "-map",         "0:a:1",    "-map", "1:0",       "-c:v",    "png", "-disposition:v:0",
                     "attached_pic", "-c:a",     "copy", "-metadata", "title=a", "-f",  "mp4",
                     "a.m4a.part"}));
    // Now the picture is stream 3 of the input itself: no second -i, mapped as 0:3 and copied as
    // it is. The sound is encoded this time, so the bitrate appears.
    extras.cover = CoverArt{CoverKind::ownPicture, "", 3, false, {}};
    extras.tags.clear();
    EXPECT_EQ(job.ffmpegArgsWritingTo("a.m4a.part", StreamPick{0, false}, &extras),
              (Names{"-hide_banner", "-nostdin",  "-y",  "-i",   "a.mp4", "-map",
                     "0:a:0",        "-map",      "0:3", "-c:v", "copy",  "-disposition:v:0",
                     "attached_pic", "-c:a",      "aac", "-b:a", "128k",  "-f",
                     "mp4",          "a.m4a.part"}));
    // The tags were cleared above, so the extras are now empty and must give the same arguments as
    // passing none.
    extras.cover.reset();
    EXPECT_EQ(job.ffmpegArgsWritingTo("a.m4a.part", StreamPick{0, false}, &extras),
              job.ffmpegArgsWritingTo("a.m4a.part", StreamPick{0, false}));
}

TEST(MusicArguments, TheFrameRunReadsKeyframesOfTheMovingVideoOnly) {
    const Names args = frameArgs("-a.mp4", "/tmp/f.jpg", true);
    // Gives the position of a word, or the size of the list if it is absent. A missing -skip_frame
    // would therefore fail the comparison with -i below.
    auto at = [&](const std::string& word) { return std::find(args.begin(), args.end(), word) - args.begin(); };
    // FFmpeg applies an option to the file that follows it, so this one must precede -i to reach
    // the input's decoder.
    EXPECT_LT(at("-skip_frame"), at("-i"));
    // The capital V leaves out attached pictures, and the question mark keeps an input without
    // moving video from being an error at this point.
    EXPECT_EQ(args[static_cast<std::size_t>(at("-map") + 1)], "0:V:0?");
    EXPECT_EQ(args.back(), "/tmp/f.jpg");
    const std::string& filters = args[static_cast<std::size_t>(at("-vf") + 1)];
    EXPECT_NE(filters.find("signalstats"), std::string::npos);
    EXPECT_NE(filters.find("1280"), std::string::npos);
    // The position of -vf is taken from the first list, so this relies on both lists having it at
    // the same place. With false as the last argument, the filters do without signalstats.
    EXPECT_EQ(frameArgs("a.mp4", "f.jpg", false)[static_cast<std::size_t>(at("-vf") + 1)].find("signalstats"),
              std::string::npos);
}

}  // namespace
