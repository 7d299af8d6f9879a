/*
 * Checks how a mixed list of dropped or typed paths becomes a flat list of videos. The first two
 * tests pin down the helpers, name order and video extensions; the rest build real folder trees in
 * a ScratchDir and pass them through expandFolders. Its result keeps several lists side by side:
 * the entries, the relative names below the chosen folders, the folders without videos and the
 * ones that could not be read. Links and permissions are real ones on disk, so these tests need a
 * POSIX system.
 */
#include "batch/folder_inputs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

TEST(FolderInputs, NamesSortAsExplorerShowsThem) {
    std::vector<std::string> names = {"第10集.mp4", "第2集.mp4",   "b.mp4",    "A.mp4",   "第1集.mp4",
                                      "clip 9.mov", "Clip 10.mov", "x007.mkv", "x7b.mkv", "x08.mkv"};
    // Runs of digits compare as numbers and letters without case, so "clip 9" comes before "Clip
    // 10". In x007, x7b, x08 the first two tie at 7 and "." sorts before "b"; 8 then comes last.
    std::sort(names.begin(), names.end(), naturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"A.mp4", "b.mp4", "clip 9.mov", "Clip 10.mov", "x007.mkv", "x7b.mkv",
                                               "x08.mkv", "第1集.mp4", "第2集.mp4", "第10集.mp4"}));
    // Still one fixed order where only case or leading zeros differ.
    EXPECT_TRUE(naturalLess("A.mp4", "a.mp4"));
    // Checked in both directions, because std::sort needs a strict order: two names may not each
    // be less than the other.
    EXPECT_FALSE(naturalLess("a.mp4", "A.mp4"));
    // Exactly one of the two calls must be true; which one is left open. If both were false the
    // names would count as equal and their order after sorting would be unspecified.
    EXPECT_NE(naturalLess("01.mp4", "1.mp4"), naturalLess("1.mp4", "01.mp4"));
    // Twenty nines exceed the largest 64-bit integer, about 1.8e19, so digit runs cannot be
    // compared by converting them to such a number.
    EXPECT_TRUE(naturalLess("99999999999999999999.mp4", "100000000000000000000.mp4"));
}

TEST(FolderInputs, VideoNamesAreThoseOfTheDialogFilter) {
    for (const char* name : {"a.mov", "a.MP4", "a.mkv", "a.avi", "a.wmv", "a.flv", "a.webm", "a.m4v", "a.3gp", "a.ts",
                             "a.mpg", "a.mpeg", "a.mts", "a.M2TS", "a.rmvb"}) {
        EXPECT_TRUE(isVideoName(name)) << name;
    }
    // The whole last extension decides: "a.mp4.part" ends in "part", "mp4" has no dot, and "a.mp"
    // is just the beginning of a known extension.
    for (const char* name : {"a.m4a", "a.txt", "mp4", "a.mp4.part", "a.", "a.mp"}) {
        EXPECT_FALSE(isVideoName(name)) << name;
    }
}

TEST(FolderInputs, FolderGivesItsVideosThenThoseOfItsSubfolders) {
    ScratchDir dir;
    dir.file("show/第10集.mp4");
    dir.file("show/第2集.MKV");
    dir.file("show/notes.txt");
    dir.file("show/第2集.m4a");
    dir.file("show/extra/making of.mov");
    dir.file("show/Bonus/a.avi");
    dir.dir("show/empty");
    dir.file("single.mov");
    // The slash operator binds tighter than plus, so the quotes go around the finished path.
    // Quotes and the trailing blank must be stripped before the folder is found, while the missing
    // file and the blank entry pass through unchanged.
    ExpandedInputs r = expandFolders({"\"" + dir / "show" + "\" ", dir / "single.mov", "missing.mp4", "  "});
    EXPECT_EQ(r.entries,
              (std::vector<std::string>{dir / "show/第2集.MKV", dir / "show/第10集.mp4", dir / "show/Bonus/a.avi",
                                        dir / "show/extra/making of.mov", dir / "single.mov", "missing.mp4", "  "}));
    // show/empty holds no video, yet it is not reported: the folder that was given, show, did
    // yield some.
    EXPECT_TRUE(r.emptyFolders.empty());
    EXPECT_TRUE(r.unreadable.empty());
}

TEST(FolderInputs, SeveralFoldersHeadTheirTreesWithTheirOwnNames) {
    ScratchDir dir;
    dir.file("甄嬛传/S1/第1集.mp4");
    dir.file("甄嬛传/S2/第1集.mp4");
    dir.file("琅琊榜/第0集.mp4");
    dir.file("琅琊榜/S1/第1集.mp4");
    dir.file("single.mov");
    dir.dir("空");
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        Names entries;
        Names below;
    };
    // The lists "entries" and "below" run in parallel, with "" for a file given directly. The
    // folder's own name is put in front just when more than one different folder yields videos:
    // the same show given twice, once as "/.", counts once, and a folder without videos does not
    // count.
    const std::vector<Case> cases = {
        {"two shows and a file",
         {dir / "甄嬛传", dir / "single.mov", dir / "琅琊榜/"},
         {"甄嬛传/S1/第1集.mp4", "甄嬛传/S2/第1集.mp4", "", "琅琊榜/第0集.mp4", "琅琊榜/S1/第1集.mp4"}},
        {"one show and a file", {dir / "甄嬛传", dir / "single.mov"}, {"S1/第1集.mp4", "S2/第1集.mp4", ""}},
        {"one show given twice",
         {dir / "甄嬛传", dir / "甄嬛传/."},
         {"S1/第1集.mp4", "S2/第1集.mp4", "S1/第1集.mp4", "S2/第1集.mp4"}},
        {"one show and a folder without videos", {dir / "空", dir / "甄嬛传"}, {"S1/第1集.mp4", "S2/第1集.mp4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandFolders(c.entries).below, c.below) << c.what;
    }
}

TEST(FolderInputs, EmptyFolderIsToldAndLinksAreFollowedOnce) {
    ScratchDir dir;
    dir.file("empty/notes.txt");
    dir.file("loop/a.mp4");
    // A link from the folder to itself: followed without a check it would give again/a.mp4,
    // again/again/a.mp4 and so on.
    ASSERT_EQ(symlink((dir / "loop").c_str(), (dir / "loop/again").c_str()), 0);
    ASSERT_EQ(symlink((dir / "loop/a.mp4").c_str(), (dir / "loop/b.mp4").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "loop/broken.mp4").c_str()), 0);
    ExpandedInputs r = expandFolders({dir / "empty", dir / "loop"});
    // b.mp4 is a link to a.mp4 but stays an entry of its own, so links to files are not merged.
    // The broken link is dropped although its name ends in .mp4.
    EXPECT_EQ(r.entries, (std::vector<std::string>{dir / "loop/a.mp4", dir / "loop/b.mp4"}));
    EXPECT_EQ(r.emptyFolders, std::vector<std::string>{dir / "empty"});
}

TEST(FolderInputs, UnreadableFolderIsReported) {
    ScratchDir dir;
    dir.file("locked/a.mp4");
    // The child may run as another user, who needs search permission on the scratch folder to
    // reach "locked" at all.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
    // Root reads every folder: then nobody looks, from inside the scratch
    // folder, whose parents need not be open to nobody.
    int status = inChild([&] {
        // The folder is entered before the user changes, so the relative path "locked" needs no
        // access to the parents. Each failure has its own exit code, since the parent sees nothing
        // else of the child.
        if (chdir(dir.path.c_str()) != 0) return 4;
        if (geteuid() == 0 && setuid(65534) != 0) return 3;
        ExpandedInputs r = expandFolders({"locked"});
        // A folder that cannot be read must not be passed off as one without videos.
        if (!r.entries.empty() || !r.emptyFolders.empty()) return 1;
        if (r.unreadable.size() != 1 || r.unreadable[0].find("locked") == std::string::npos) return 2;
        return 0;
    });
    // Opened again before the assertions, which may leave the test early; otherwise a.mp4 could
    // not be deleted with the scratch folder.
    chmod((dir / "locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
