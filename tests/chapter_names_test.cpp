/*
 * Checks how a single output path, a chapter number and a title become one file name per chapter.
 * Number padding and title cleaning are tested alone first, then through chapterOutput, which
 * joins stem, number, title and extension. The last tests push names past the length limit, which
 * is counted differently for each path style.
 */
#include "convert/chapter_names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "system/temporary_name.h"

namespace {

TEST(ChapterNames, NumbersArePaddedToTheCountAtLeastTwoDigits) {
    EXPECT_EQ(chapterNumber(1, 3), "01");
    EXPECT_EQ(chapterNumber(12, 12), "12");
    // The count sets the width, with a floor of two digits: 7 of 120 needs three and becomes
    // "007", while 1 of 3 still gets "01".
    EXPECT_EQ(chapterNumber(7, 120), "007");
    EXPECT_EQ(chapterNumber(120, 120), "120");
}

TEST(ChapterNames, TitlesLoseWhatNoWindowsNameMayHold) {
    struct Case {
        const char* title;
        const char* cleaned;
    };
    // Each forbidden or control character becomes one underscore, so neighbours keep their places.
    // Spaces at both ends go, and so do dots at the end, even when mixed as in "dots. . .", so a
    // title of dots alone ends up empty.
    const Case cases[] = {
        {"开场", "开场"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\x01", "tab_here_"},
        {"  spaced  ", "spaced"},
        {"Fin...", "Fin"},
        {"dots. . .", "dots"},
        {"...", ""},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanChapterTitle(c.title), c.cleaned) << c.title;
}

TEST(ChapterNames, NameBesideTheSingleOutput) {
    EXPECT_EQ(chapterOutput("/v/演唱会.m4a", 1, 12, "开场", PathStyle::posix), "/v/演唱会 - 01 开场.m4a");
    // An empty title must not leave a space behind the number.
    EXPECT_EQ(chapterOutput("/v/演唱会.m4a", 2, 12, "", PathStyle::posix), "/v/演唱会 - 02.m4a");
    EXPECT_EQ(chapterOutput("/v/演唱会.m4a", 3, 12, " ? ", PathStyle::posix), "/v/演唱会 - 03 _.m4a");
    EXPECT_EQ(chapterOutput("演唱会.m4a", 3, 3, "Fin.", PathStyle::posix), "演唱会 - 03 Fin.m4a");
    EXPECT_EQ(chapterOutput("C:\\v\\a.b.m4a", 1, 2, "x: y", PathStyle::windows), "C:\\v\\a.b - 01 x_ y.m4a");
    EXPECT_EQ(chapterOutputsShown("/v/演唱会.m4a", 12, PathStyle::posix), "/v/演唱会 - 01…12.m4a");
    EXPECT_EQ(untitledChapterTag("/v/演唱会.m4a", 2, 3, PathStyle::posix), "演唱会 02");
}

TEST(ChapterNames, ALongNameIsCutByWholeCharactersKeepingNumberAndExtension) {
    const std::string longTitle(300, 'a');
    const std::string hanTitle = [] {
        std::string t;
        for (int i = 0; i < 300; ++i) t += "歌";  // 3 bytes, 1 UTF-16 unit each
        return t;
    }();
    const std::string emoji = [] {
        std::string t;
        for (int i = 0; i < 200; ++i) t += "\xF0\x9F\x8E\xB5";  // 4 bytes, 2 UTF-16 units each
        return t;
    }();
    for (PathStyle style : {PathStyle::posix, PathStyle::windows}) {
        for (const std::string& title : {longTitle, hanTitle, emoji}) {
            const std::string folder = style == PathStyle::windows ? "C:\\v\\" : "/v/";
            const std::string name = chapterOutput(folder + "演唱会.m4a", 4, 12, title, style);
            const std::string base = name.substr(folder.size());
            EXPECT_LE(nameLength(base, style), longestName);
            // The longest character here takes 4 units (an emoji in bytes), so a cut that fills
            // the name leaves at most 3 unused.
            EXPECT_GT(nameLength(base, style), longestName - 4) << base;
            EXPECT_TRUE(base.starts_with("演唱会 - 04 ")) << base;
            EXPECT_TRUE(base.ends_with(".m4a"));
            EXPECT_EQ(sanitizeUTF8(base), base) << "a character was cut in half";
        }
    }
    // A cut that ends the title in a dot or a space drops them too.
    const std::string cut =
        chapterOutput("a.m4a", 1, 2, std::string(243, 'a') + ". " + std::string(40, 'b'), PathStyle::posix);
    // "a - 01 " is 7 bytes and ".m4a" is 4, so the 243 letters make 254 and the dot would be byte
    // 255.
    EXPECT_TRUE(cut.ends_with("a.m4a")) << cut;
    // Windows counts UTF-16 units: three times as many Han characters fit as on Linux.
    const std::string onWindows = chapterOutput("a.m4a", 1, 2, hanTitle, PathStyle::windows);
    const std::string onLinux = chapterOutput("a.m4a", 1, 2, hanTitle, PathStyle::posix);
    EXPECT_GT(onWindows.size(), 2 * onLinux.size());
}

TEST(ChapterNames, AStemTooLongForANumberIsCutToo) {
    const std::string stem(253, 's');
    const std::string name = chapterOutput("/v/" + stem + ".m4a", 1, 3, "title", PathStyle::posix);
    // The stem, " - 01" and ".m4a" come to 253 + 5 + 4 = 262 bytes. The title is dropped first,
    // then the stem gives way, while number and extension stay whole.
    EXPECT_EQ(nameLength(name.substr(3), PathStyle::posix), longestName);
    EXPECT_TRUE(name.ends_with("s - 01.m4a")) << name;
}

}  // namespace
