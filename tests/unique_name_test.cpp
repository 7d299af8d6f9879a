/*
 * Checks how a folder and a pattern are parsed once and then joined with a number to make a file
 * name. The number is passed in, so the paths can be compared exactly; only the last test draws
 * random ones. Both path styles are tested on any system.
 */
#include "system/unique_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr PathStyle win = PathStyle::windows;
constexpr PathStyle posix = PathStyle::posix;

struct PatternCase {
    PathStyle style;
    std::string dir;
    std::string pattern;
    std::string path;  // with the number 42
};

TEST(UniqueName, TheLastStarBecomesTheNumberInTheFolder) {
    // Only the last star is replaced, and without a star the number goes at the end. An empty
    // folder becomes "." and a separator already at the folder's end is not doubled.
    const std::vector<PatternCase> cases = {
        {posix, "/tmp", "ffmpeg-*.zip", "/tmp/ffmpeg-42.zip"},
        {posix, "/tmp/", ".sorbelitune-*", "/tmp/.sorbelitune-42"},
        {posix, "/", "x*", "/x42"},
        {posix, "", "x*", "./x42"},
        {posix, "d", "a*b*c", "d/a*b42c"},
        {posix, "d", "probe", "d/probe42"},
        {posix, "d", "a\\b*", "d/a\\b42"},  // a name character on POSIX
        {win, "C:\\Temp", "ffmpeg-*.zip", "C:\\Temp\\ffmpeg-42.zip"},
        {win, "C:\\Temp\\", "x-*", "C:\\Temp\\x-42"},
        {win, "C:/Temp/", "x-*", "C:/Temp/x-42"},
        {win, "", "x-*", ".\\x-42"},
        {win, "C:\\", "*.tmp", "C:\\42.tmp"},
    };
    for (const PatternCase& c : cases) {
        const auto parsed = parseUniqueNamePattern(c.dir, c.pattern, c.style);
        // ASSERT stops the test here, as a failed result must not be dereferenced below.
        ASSERT_TRUE(parsed) << c.dir << " " << c.pattern << ": " << parsed.error();
        EXPECT_EQ(uniqueNamePath(*parsed, 42), c.path) << c.dir << " " << c.pattern;
    }
}

// A separator would let the name leave the given folder. The backslash counts as one only in the
// Windows style.
TEST(UniqueName, APatternWithASeparatorIsRefused) {
    const auto slash = parseUniqueNamePattern("/tmp", "../escape-*", posix);
    ASSERT_FALSE(slash);
    EXPECT_EQ(slash.error(), "createUnique ../escape-*: pattern contains a path separator");
    EXPECT_FALSE(parseUniqueNamePattern("C:\\Temp", "a\\*", win));
    EXPECT_FALSE(parseUniqueNamePattern("C:\\Temp", "a/*", win));
}

TEST(UniqueName, RandomNumbersVary) {
    std::set<std::uint32_t> drawn;
    // Twenty draws may repeat a value by chance, so the test asks only that they are not all the
    // same.
    for (int i = 0; i < 20; ++i) drawn.insert(randomNumber());
    EXPECT_GT(drawn.size(), 1u);
}

}  // namespace
