/*
 * Checks how the temporary file beside an output gets its name. The first test covers the length
 * rules on plain strings, for both path styles on any system; the second works in a scratch folder
 * and looks at what is really created on disk.
 */
#include "system/temporary_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace {

TEST(TemporaryName, LengthAsEachSystemCountsIt) {
    const std::string han = "第";  // three bytes, one UTF-16 unit
    EXPECT_EQ(nameLength(han, PathStyle::posix), 3u);
    EXPECT_EQ(nameLength(han, PathStyle::windows), 1u);
    EXPECT_EQ(nameLength("\xF0\x9F\x8E\xB5", PathStyle::windows), 2u);  // a surrogate pair

    // The name limit holds for the output's last part plus ".part". 250 letters and these 5 make
    // 255 and fit, 251 do not. With 240 letters, three Han characters and ".m4a", Windows counts
    // 252 units, but POSIX counts 258 bytes.
    const struct {
        std::string output;
        PathStyle style;
        bool fits;
    } cases[] = {
        {"/v/" + std::string(250, 'a'), PathStyle::posix, true},
        {"/v/" + std::string(251, 'a'), PathStyle::posix, false},
        {"C:\\v\\" + std::string(250, 'a'), PathStyle::windows, true},
        {"C:\\v\\" + std::string(251, 'a'), PathStyle::windows, false},
        {"/v/" + std::string(84, 'a') + han + ".m4a", PathStyle::posix, true},
        {"C:\\v\\" + std::string(240, 'a') + han + han + han + ".m4a", PathStyle::windows, true},
        {"/v/" + std::string(240, 'a') + han + han + han + ".m4a", PathStyle::posix, false},
    };
    for (const auto& c : cases) EXPECT_EQ(partNameFits(c.output, c.style), c.fits) << c.output.size();
}

TEST(TemporaryName, ThePartOrANewShortName) {
    ScratchDir dir;
    auto part = temporaryFor(dir / "a.m4a");
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->path, dir / "a.m4a.part");
    // The plain ".part" name is only worked out; nothing is created for it yet.
    EXPECT_FALSE(part->created);
    EXPECT_FALSE(std::filesystem::exists(part->path));

    // This name is 255 bytes, which leaves no room for ".part", so a short name is made and its
    // file created at once.
    const std::string longOutput = dir / (std::string(251, 'x') + ".m4a");
    auto first = temporaryFor(longOutput);
    auto second = temporaryFor(longOutput);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->created);
    EXPECT_NE(first->path, second->path);  // each its own, never one that exists
    EXPECT_EQ(std::filesystem::path(first->path).parent_path(), dir.path);
    EXPECT_TRUE(std::filesystem::exists(first->path));
    EXPECT_LE(std::filesystem::path(first->path).filename().string().size(), longestName);

    // A short name needs its file created, which cannot be done in a folder that does not exist.
    EXPECT_FALSE(temporaryFor(dir / ("missing folder/" + std::string(252, 'x') + ".m4a")));
}

}  // namespace
