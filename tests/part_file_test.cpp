/*
 * Checks how a finished .part file takes the place of its target, and what remains when that
 * fails. The landing step is tested first by itself, then through the writer that opens the part,
 * hands its descriptor to a callback and lands the result. In the failures tried here the part is
 * gone afterwards and whatever stood at the target is untouched.
 */
#include "system/part_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "system/fs.h"
#include "tool_runner.h"

namespace {

TEST(LandPart, ReplacesAnOlderFileOrSaysPlainlyWhyNot) {
    ScratchDir dir;
    EXPECT_EQ(partPath(dir / "a.m4a"), dir / "a.m4a.part");

    std::string target = dir.file("a.m4a", "older");
    std::string part = dir.file("a.m4a.part", "newer");
    ASSERT_TRUE(landPart(part, target));
    EXPECT_EQ(readFile(target), "newer");
    EXPECT_FALSE(fileExists(part));

    std::string folder = dir.dir("b.m4a");
    // A file inside makes the folder non-empty and shows afterwards that the refusal left its
    // contents alone.
    dir.file("b.m4a/inside", "x");
    part = dir.file("b.m4a.part", "newer");
    auto refused = landPart(part, folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法保存输出文件: " + folder + " 是一个文件夹，请换一个输出文件名或把这个文件夹移走");
    EXPECT_FALSE(fileExists(part));
    EXPECT_EQ(readFile(dir / "b.m4a/inside"), "x");

    // The part itself exists here, so the failure can only come from the target's folder.
    part = dir.file("c.m4a.part", "newer");
    auto missingFolder = landPart(part, dir / "no such folder/c.m4a");
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error(), "无法保存输出文件 " + dir / "no such folder/c.m4a" + ": 文件或文件夹不存在");
    EXPECT_FALSE(fileExists(part));
}

TEST(WriteThroughPart, ReplacesTheTargetOnlyWhenTheWriteIsComplete) {
    ScratchDir dir;
    const std::string target = dir.file("ffmpeg", "old program");

    auto failed = writeThroughPart(target, 0755, [](int fd) -> std::expected<void, std::string> {
        // Four bytes do reach the part before the error, so this proves that a partly written file
        // never lands.
        if (auto half = writeAll(fd, "half", 4); !half) return half;
        return std::unexpected(std::string("disk full"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk full");
    EXPECT_EQ(readFile(target), "old program");
    EXPECT_FALSE(fileExists(target + ".part"));

    auto written = writeThroughPart(target, 0755, [](int fd) { return writeAll(fd, "new program", 11); });
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(readFile(target), "new program");
    EXPECT_FALSE(fileExists(target + ".part"));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // Only the owner's execute bit is checked.
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);  // the umask may take the rest
}

TEST(WriteThroughPart, AFolderInTheWayFailsAndLeavesNoPart) {
    ScratchDir dir;
    const std::string target = dir.dir("ffmpeg");
    auto written = writeThroughPart(target, 0755, [](int fd) { return writeAll(fd, "x", 1); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(fileExists(target + ".part"));
}

}  // namespace
