#include "part_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fs.h"
#include "tool_runner.h"

namespace {

TEST(WriteThroughPart, ReplacesTheTargetOnlyWhenTheWriteIsComplete) {
    scratchDir dir;
    const std::string target = dir.file("ffmpeg", "old program");

    auto failed = writeThroughPart(target, 0755, [](int fd) -> std::expected<void, std::string> {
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
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);  // the umask may take the rest
}

TEST(WriteThroughPart, AFolderInTheWayFailsAndLeavesNoPart) {
    scratchDir dir;
    const std::string target = dir.dir("ffmpeg");
    auto written = writeThroughPart(target, 0755, [](int fd) { return writeAll(fd, "x", 1); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(fileExists(target + ".part"));
}

}  // namespace
