/*
 * Checks that a group of finished files takes its final names as one: either all land and replace
 * older files, or none does and the older files stay. Each test fills a scratch folder, pairs
 * sources with targets, calls landTogether and then looks at both the contents and the full list
 * of names, so that leftovers show as well.
 */
#include "system/land_together.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/fs.h"
#include "tool_runner.h"

namespace {

// Sorted, because a folder's listing has no fixed order; a folder that cannot be listed gives an
// empty list.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names = listDir(dir).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LandTogether, AllTakeTheirNamesAndOlderFilesGo) {
    ScratchDir dir;
    dir.file("a - 01.m4a", "old 1");
    std::vector<Landing> landings = {{dir.file("p1", "new 1"), dir / "a - 01.m4a"},
                                     {dir.file("p2", "new 2"), dir / "a - 02.m4a"}};
    ASSERT_TRUE(landTogether(landings));
    EXPECT_EQ(readFile(dir / "a - 01.m4a"), "new 1");
    EXPECT_EQ(readFile(dir / "a - 02.m4a"), "new 2");
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a - 01.m4a", "a - 02.m4a"}));
}

TEST(LandTogether, OneNameThatCannotBeWrittenLandsNoneAndKeepsTheOlderFiles) {
    ScratchDir dir;
    dir.file("a - 01.m4a", "old 1");
    dir.file("a - 03.m4a", "old 3");
    // A file below this name makes a - 02.m4a a folder that is not empty, which a file cannot
    // replace. It is the middle one of three, so a target before it and one after it are both
    // checked.
    dir.file("a - 02.m4a/inside", "a folder of the user's");
    std::vector<Landing> landings = {{dir.file("p1", "new 1"), dir / "a - 01.m4a"},
                                     {dir.file("p2", "new 2"), dir / "a - 02.m4a"},
                                     {dir.file("p3", "new 3"), dir / "a - 03.m4a"}};
    auto refused = landTogether(landings);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(dir / "a - 02.m4a"), std::string::npos) << refused.error();
    EXPECT_EQ(readFile(dir / "a - 01.m4a"), "old 1");
    EXPECT_EQ(readFile(dir / "a - 03.m4a"), "old 3");
    // p1, p2 and p3 are not in the list: a refused landing also removes the new files.
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a - 01.m4a", "a - 02.m4a", "a - 03.m4a"}));
}

TEST(LandTogether, AFailedMoveOfANewFilePutsEverythingBack) {
    ScratchDir dir;
    dir.file("a - 01.m4a", "old 1");
    // The second part is gone by the time it should land.
    std::vector<Landing> landings = {{dir.file("p1", "new 1"), dir / "a - 01.m4a"},
                                     {dir / "p2", dir / "a - 02.m4a"},
                                     {dir.file("p3", "new 3"), dir / "a - 03.m4a"}};
    ASSERT_FALSE(landTogether(landings));
    // The first target has an older file, whose contents must stay recoverable until the last move
    // has succeeded.
    EXPECT_EQ(readFile(dir / "a - 01.m4a"), "old 1");
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a - 01.m4a"}));
}

}  // namespace
