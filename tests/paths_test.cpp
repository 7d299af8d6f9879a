/*
 * Checks path handling for Windows and posix rules side by side, with the style passed as an
 * argument so both run on one system. Most tests are tables of a style, one or two input paths and
 * the expected result, handed to shared helpers together with the function under test. The tables
 * fix the odd corners: drive-relative paths, network shares, empty input, and characters that
 * separate in one style but are plain text in the other. The last test covers tidying a path as a
 * user typed or pasted it.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "path_cases.h"

namespace {

// The operations that take one path and give a path.
void expectAll(const std::vector<PathCase<std::string>>& cases, std::string (*operation)(std::string_view, PathStyle)) {
    // The concrete parameter types of this wrapper let the tests pass bare braced tables without
    // naming a result type.
    expectEach(cases, operation);
}

// A backslash separates only under Windows rules; in posix it is an ordinary character of a name.
// A slash separates in both, though Windows results are written with the backslash.
TEST(Paths, Separators) {
    EXPECT_TRUE(isSeparator('\\', win));
    EXPECT_TRUE(isSeparator('/', win));
    EXPECT_FALSE(isSeparator('\\', posix));
    EXPECT_TRUE(isSeparator('/', posix));
    EXPECT_FALSE(isSeparator(':', win));
    EXPECT_EQ(preferredSeparator(win), '\\');
    EXPECT_EQ(preferredSeparator(posix), '/');
}

TEST(Paths, BaseName) {
    expectAll({{win, "C:\\v\\a.mov", "a.mov"},
               {win, "C:/v/a.mov", "a.mov"},
               {win, "C:\\v\\", "v"},
               {win, "C:\\", "\\"},
               {win, "C:", "\\"},
               {win, "C:a.mov", "a.mov"},
               {win, "\\\\server\\share\\x.mov", "x.mov"},
               {win, "\\\\server\\share", "\\"},
               {win, "", "."},
               {win, "clip", "clip"},
               {posix, "/v/a.mov", "a.mov"},
               {posix, "/v/a.mov//", "a.mov"},
               {posix, "/", "/"},
               {posix, "dir\\a.mov", "dir\\a.mov"},
               {posix, "C:a.mov", "C:a.mov"},
               {posix, "", "."}},
              baseName);
}

// The result is cleaned too: C:/v//a.mov gives C:\v, and sub\..\a.mov gives a dot because sub and
// .. cancel. C:a.mov must give C:. and not C:\, since it lies in the drive's current folder, not
// at its root.
TEST(Paths, DirName) {
    expectAll({{win, "C:\\v\\a.mov", "C:\\v"},
               {win, "C:/v//a.mov", "C:\\v"},
               {win, "C:\\my.dir\\clip", "C:\\my.dir"},
               {win, "C:\\a.mov", "C:\\"},
               {win, "C:a.mov", "C:."},
               {win, "a.mov", "."},
               {win, "sub\\..\\a.mov", "."},
               {win, "\\\\server\\share\\a.mov", "\\\\server\\share\\"},
               {win, "\\\\server\\share", "\\\\server\\share"},
               {win, "//server/share/d/a.mov", "\\\\server\\share\\d"},
               {posix, "/v/a.mov", "/v"},
               {posix, "/a.mov", "/"},
               {posix, "a.mov", "."},
               {posix, "x/./y/../a.mov", "x"},
               {posix, "C:\\v\\a.mov", "."}},
              dirName);
}

// Only the last name counts, from its last dot on, so the dot in C:\my.dir\clip is not an
// extension. With posix rules the backslash does not end a name, which is why my.dir\clip yields
// .dir\clip. A name that starts with its only dot is all extension.
TEST(Paths, Extension) {
    expectAll({{win, "a.mov", ".mov"},
               {win, "a.tar.mov", ".mov"},
               {win, ".mp4", ".mp4"},
               {win, "clip", ""},
               {win, "C:\\my.dir\\clip", ""},
               {win, "C:/my.dir/clip", ""},
               {win, "a.", "."},
               {posix, "/my.dir/clip", ""},
               {posix, "my.dir\\clip", ".dir\\clip"},
               {posix, "/v/A.M4A", ".M4A"}},
              extension);
}

TEST(Paths, Clean) {
    expectAll({{win, "C:/v//a/./b/../c.mov", "C:\\v\\a\\c.mov"},
               {win, "C:\\..\\a", "C:\\a"},
               {win, "C:", "C:."},
               {win, "C:.", "C:."},
               {win, "C:..\\a", "C:..\\a"},
               {win, "", "."},
               {win, ".\\a", "a"},
               {win, "a\\..", "."},
               {win, "..\\a\\..\\..", "..\\.."},
               {win, "\\a\\..\\b\\", "\\b"},
               {win, "a/../c:", ".\\c:"},
               {win, "a/../c:/x", ".\\c:\\x"},
               {win, "//server/share/x/../y", "\\\\server\\share\\y"},
               {win, "\\\\server\\share", "\\\\server\\share"},
               {win, "\\\\server\\share\\..", "\\\\server\\share\\"},
               {win, "ab:c", "ab:c"},
               {posix, "a//b/./c/..", "a/b"},
               {posix, "/../a", "/a"},
               {posix, "../../a", "../../a"},
               {posix, "", "."},
               {posix, "/", "/"},
               {posix, "a\\b/", "a\\b"},
               {posix, "a/../c:", "c:"}},
              cleanPath);
}

// The joined path is cleaned, so out and ..\a give a. An empty part is skipped, and two empty
// parts stay empty rather than becoming a dot. Joining C: with a adds no separator, because C:\a
// would be a different place. A second part with a leading separator is still placed below the
// first: a/ and /b give a/b.
TEST(Paths, Join) {
    expectEachPair<std::string>(
        {
            {win, ".", "a.m4a", "a.m4a"},
            {win, "C:\\v", "a.m4a", "C:\\v\\a.m4a"},
            {win, "D:\\out\\", "a.m4a", "D:\\out\\a.m4a"},
            {win, "D:/out", "a.m4a", "D:\\out\\a.m4a"},
            {win, "C:", "a", "C:a"},
            {win, "C:.", "a.m4a", "C:a.m4a"},
            {win, "C:", "\\a", "C:\\a"},
            {win, "\\", "\\a", "\\a"},
            {win, "out", "..\\a", "a"},
            {win, "", "a", "a"},
            {win, "a", "", "a"},
            {win, "", "", ""},
            {posix, "/v", "a.m4a", "/v/a.m4a"},
            {posix, ".", "a.m4a", "a.m4a"},
            {posix, "a/", "/b", "a/b"},
            {posix, "", "b", "b"},
            {posix, "a", "", "a"},
            {posix, "", "", ""},
        },
        joinPath);
}

// Under Windows rules a path needs both a volume and a root: C:a lacks the root and \a lacks the
// drive. A share such as \\server\share counts as rooted even with nothing after it.
TEST(Paths, IsAbsolute) {
    expectEach<bool>(
        {
            {win, "C:\\a", true},
            {win, "C:/a", true},
            {win, "c:\\", true},
            {win, "C:a", false},
            {win, "C:", false},
            {win, "\\a", false},
            {win, "a\\b", false},
            {win, "", false},
            {win, "\\\\server\\share\\a", true},
            {win, "\\\\server\\share", true},
            {posix, "/a", true},
            {posix, "a", false},
            {posix, "C:\\a", false},
            {posix, "", false},
        },
        isAbsolute);
}

// A path that names only a drive or only a root takes the other half from the current folder. From
// C:\work\dir, \a becomes C:\a and c:a lands in C:\work\dir, drive letters being compared without
// case. D:a falls back to D:\a, as that folder says nothing about drive D. There is no result when
// a relative path meets a folder that is not absolute itself; an absolute path never needs the
// folder.
TEST(Paths, AbsolutePath) {
    // The path, then the current folder.
    expectEachPair<std::optional<std::string>>(
        {
            {win, "a.mov", "C:\\work\\dir", "C:\\work\\dir\\a.mov"},
            {win, "..\\..\\..\\x", "C:\\work\\dir", "C:\\x"},
            {win, "C:\\v\\A.M4A", "D:\\", "C:\\v\\A.M4A"},
            {win, "C:/v/./a.mov", "D:\\", "C:\\v\\a.mov"},
            {win, "C:a", "C:\\work\\dir", "C:\\work\\dir\\a"},
            {win, "c:a", "C:\\work\\dir", "C:\\work\\dir\\a"},
            {win, "D:a", "C:\\work\\dir", "D:\\a"},
            {win, "\\a", "C:\\work\\dir", "C:\\a"},
            {win, "/a/b", "D:\\x", "D:\\a\\b"},
            {win, "\\a", "\\\\srv\\share\\d", "\\\\srv\\share\\a"},
            {win, "a", "\\\\srv\\share\\d", "\\\\srv\\share\\d\\a"},
            {win, "a", "work", std::nullopt},
            {win, "a", "", std::nullopt},
            {win, "C:\\a", "", "C:\\a"},
            {posix, "a.mov", "/home/u", "/home/u/a.mov"},
            {posix, "../x", "/home/u", "/home/x"},
            {posix, "/a/./b/", "/home/u", "/a/b"},
            {posix, "a", "", std::nullopt},
            {posix, "/a", "", "/a"},
        },
        absolutePath);
}

TEST(Paths, FFmpegSafePathKeepsOptionsAndProtocolsOut) {
    expectAll(
        {
            {posix, "-v.mp4", "./-v.mp4"},
            {posix, "-", "./-"},
            {posix, "Ep1: Intro.mp4", "./Ep1: Intro.mp4"},
            {posix, "2024-01-01T12:30:00.mp4", "./2024-01-01T12:30:00.mp4"},
            {posix, "pipe:1", "./pipe:1"},
            {posix, "a:b/c.mp4", "./a:b/c.mp4"},
            {posix, "-d/a.m4a", "./-d/a.m4a"},
            {posix, "a/b:c.mp4", "a/b:c.mp4"},
            {posix, "a/-v.mp4", "a/-v.mp4"},
            {posix, "/tmp/-v.mp4", "/tmp/-v.mp4"},
            {posix, "/x:y/a.mp4", "/x:y/a.mp4"},
            {posix, "./-v.mp4", "./-v.mp4"},
            {posix, "clip.mp4", "clip.mp4"},
            {posix, "", ""},
            {win, "-v.mp4", ".\\-v.mp4"},
            {win, "Ep1: Intro.mp4", ".\\Ep1: Intro.mp4"},
            {win, "a:b\\c.mp4", "a:b\\c.mp4"},
            {win, "ab:c\\d.mp4", ".\\ab:c\\d.mp4"},
            {win, "C:\\v\\-v.mp4", "C:\\v\\-v.mp4"},
            {win, "C:-v.mp4", "C:-v.mp4"},
            {win, "\\\\srv\\share\\-v.mp4", "\\\\srv\\share\\-v.mp4"},
            {win, "\\-v.mp4", "\\-v.mp4"},
            {win, "sub/-v.mp4", "sub/-v.mp4"},
        },
        ffmpegSafePath);
}

// The order shows in the results: outer space goes first, then the quotes at both ends, and
// nothing is trimmed again, so space inside the quotes survives as part of the name. A quote in
// the middle stays. The wide space U+3000 counts as space too.
TEST(CleanEntry, DropsSurroundingSpaceThenQuotes) {
    EXPECT_EQ(cleanEntry("  \"C:\\My Videos\\a.mov\"\t"), "C:\\My Videos\\a.mov");
    EXPECT_EQ(cleanEntry("\u3000a.mov\u3000"), "a.mov");
    EXPECT_EQ(cleanEntry("\"\"a.mov\"\""), "a.mov");
    EXPECT_EQ(cleanEntry("\" a.mov \""), " a.mov ");
    EXPECT_EQ(cleanEntry("a\"b.mov"), "a\"b.mov");
    EXPECT_EQ(cleanEntry(" \" \" "), " ");
    EXPECT_EQ(cleanEntry("\"\""), "");
}

}  // namespace
