// Files and the process environment on Windows: UTF-16 calls for Chinese
// names and paths past 260 characters, binary descriptors, exclusive
// creation, rename over a target, file identity, and the PATH search.
#include "system/fs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "supply/ffmpeg_locate.h"
#include "windows_test_support.h"

namespace {

using wintest::EnvironmentChange;
using wintest::readAll;
using wintest::ScratchDir;

// A folder path of well over 260 characters, Chinese included.
std::string longFolder(const ScratchDir& dir) {
    std::string folder = dir / "中文目录";
    // Each level adds at least 28 UTF-16 units: 8 Chinese characters, 18 letters and dashes, a
    // digit and the separator. Twelve levels make at least 336, past 260 even without the scratch
    // folder in front.
    for (int i = 0; i < 12; ++i) folder = joinPath(folder, "很长的文件夹名字-abcdefghijklmnop-" + std::to_string(i));
    return folder;
}

TEST(WindowsFiles, LongChinesePathsWorkThroughout) {
    ScratchDir dir;
    const std::string folder = longFolder(dir);
    // This size is in UTF-8 bytes, where each of these Chinese characters takes three, so the
    // bound is set well above 260.
    ASSERT_GT(folder.size(), 400u);
    ASSERT_TRUE(createDirs(folder).has_value());
    ASSERT_TRUE(createDirs(folder).has_value());  // already there

    // CR LF, a lone LF, 0x1A and NUL are the bytes a text-mode descriptor would change or stop at.
    // The 17 counts 16 bytes of text and the literal's own closing NUL.
    const std::string bytes("line\r\nnext\n\x1a\0end", 17);
    const std::string part = joinPath(folder, "视频.m4a.part");
    auto out = createTruncate(part, 0644);
    ASSERT_TRUE(out.has_value()) << out.error();
    ASSERT_TRUE(writeAll(out->get(), bytes.data(), bytes.size()).has_value());
    ASSERT_TRUE(out->close().has_value());

    const std::string target = joinPath(folder, "视频.m4a");
    // file() takes a path below the scratch folder, so the folder and the separator after it are
    // cut off. The old content has 24 bytes against the new 17: a target that was overwritten in
    // place would keep a tail.
    dir.file(target.substr(dir.path.size() + 1), "older and longer content");
    ASSERT_TRUE(renameReplace(part, target).has_value());
    EXPECT_FALSE(statIsFile(part));
    EXPECT_EQ(readAll(target), bytes);
    auto info = fileStat(target);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_TRUE(info->isRegular);
    EXPECT_EQ(info->size, 17);
    EXPECT_TRUE(fileStat(folder)->isDir);
    EXPECT_FALSE(statIsFile(folder));

    EXPECT_TRUE(dirWritable(folder));
    removeFile(target);
    EXPECT_FALSE(statIsFile(target));
}

TEST(WindowsFiles, ReadsBinaryBytesAtOffsetsAndWhole) {
    ScratchDir dir;
    std::string content;
    // Repeats CR, LF, 0x1A, NUL up to 100000 bytes, so nearly every stretch of the file would
    // suffer from text mode.
    for (int i = 0; i < 100000; ++i) content += "\r\n\x1a\0"[i % 4];
    const std::string path = joinPath(longFolder(dir), "数据.bin");
    ASSERT_TRUE(createDirs(dirName(path)).has_value());
    dir.file(path.substr(dir.path.size() + 1), content);

    auto file = openForReading(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(fileSize(file->get()), content.size());
    std::string piece(70000, '?');
    // The offset 29999 falls on the last byte of a four-byte group, so a read that is off by one
    // gives other bytes. It ends at 99999, one short of the end, and must still be full.
    EXPECT_EQ(readAt(file->get(), 29999, piece.data(), piece.size()), 70000u);
    EXPECT_EQ(piece, content.substr(29999, 70000));
    EXPECT_EQ(readAt(file->get(), 99990, piece.data(), piece.size()), 10u) << "fewer where the file ends";
    // A second descriptor starts at the beginning of the file, whatever readAt() did to the
    // position of the first.
    auto again = openForReading(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(readSome(again->get(), piece.data(), 5), 5u);
    EXPECT_EQ(piece.substr(0, 5), content.substr(0, 5));

    // A limit equal to the file's size still counts as complete; the limit of 7 below cuts the
    // content and clears the flag.
    auto whole = readWholeFile(path, content.size());
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(whole->bytes, content);
    EXPECT_TRUE(whole->complete);
    whole = readWholeFile(path, 7);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(whole->bytes, content.substr(0, 7));
    EXPECT_FALSE(whole->complete);

    auto missing = readWholeFile(dir / "缺少.txt", 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("无法打开 " + (dir / "缺少.txt") + ": ")) << missing.error();
    // This file opens without trouble but for writing only, so the failure has to come from the
    // read itself.
    auto writeOnly = createTruncate(dir / "只写.bin", 0644);
    ASSERT_TRUE(writeOnly.has_value());
    EXPECT_FALSE(readSome(writeOnly->get(), piece.data(), 5).has_value());
}

TEST(WindowsFiles, ErrorsCarryTheOperationPathAndSystemText) {
    ScratchDir dir;
    auto missing = openForReading(dir / "缺少.mov");
    ASSERT_FALSE(missing.has_value());
    // Only the start is compared: what follows the colon is the system's own text, which varies
    // with its language.
    EXPECT_TRUE(missing.error().starts_with("无法打开 " + (dir / "缺少.mov") + ": ")) << missing.error();
    auto stat = fileStat(dir / "缺少.mov");
    ASSERT_FALSE(stat.has_value());
    EXPECT_TRUE(stat.error().starts_with("无法读取文件信息 ")) << stat.error();
    // A plain file stands where the parent folder would have to be.
    auto blocked = createDirs(joinPath(dir.file("a-file"), "sub"));
    EXPECT_FALSE(blocked.has_value());
    auto rename = renameReplace(dir / "none", dir / "other");
    ASSERT_FALSE(rename.has_value());
    EXPECT_TRUE(rename.error().starts_with("无法重命名 ")) << rename.error();
}

TEST(WindowsFiles, CreateUniqueIsExclusiveAndBinary) {
    ScratchDir dir;
    auto first = createUnique(dir.path, ".sorbelitune-*.tmp", 0600);
    // The same pattern while the first file still exists: the star must be filled in differently,
    // and neither call may take over the other's file.
    auto second = createUnique(dir.path, ".sorbelitune-*.tmp", 0600);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(dirName(first->path), dir.path);
    EXPECT_TRUE(baseName(first->path).starts_with(".sorbelitune-"));
    EXPECT_TRUE(first->path.ends_with(".tmp"));
    // In text mode the LF would become CR LF and the file would hold four bytes.
    ASSERT_TRUE(writeAll(first->file.get(), "a\nb", 3).has_value());
    first->file.close();
    EXPECT_EQ(readAll(first->path), "a\nb");

    // With a backslash in it the pattern would lead into another folder, so it gets an error.
    EXPECT_FALSE(createUnique(dir.path, "a\\*", 0600).has_value());
    EXPECT_FALSE(createUnique(dir / "missing", "x-*", 0600).has_value());
    EXPECT_FALSE(dirWritable(dir / "missing"));
}

TEST(WindowsFiles, AnOpenFileCanBeDeleted) {
    ScratchDir dir;
    std::string path = dir.file("held");
    // Windows deletes an open file only if its handles were opened with delete sharing, so this
    // pins down how openForReading() opens. The name may last until the last handle is closed,
    // which is why it is looked for only after close().
    auto held = openForReading(path);
    ASSERT_TRUE(held.has_value());
    removeFile(path);
    held->close();
    EXPECT_FALSE(statIsFile(path));
}

// File a with a hard link to it, and another file b.
struct LinkedFiles {
    LinkedFiles(const std::string& aName, const std::string& bName, const std::string& linkName)
        : a(dir.file(aName)),
          b(dir.file(bName)),
          link(dir / linkName),
          linked(CreateHardLinkW(wide(link).c_str(), wide(a).c_str(), nullptr)) {}

    // Members are initialised in the order they are declared here: the folder, then both files,
    // then the link. The link needs file a to exist already, so this order has to stay.
    ScratchDir dir;
    std::string a, b, link;
    // False where the file system has no hard links. The tests assert it before they compare
    // anything.
    bool linked;
};

TEST(WindowsFiles, SameExistingFileByIdentity) {
    LinkedFiles f("sub/a.mov", "sub/b.mov", "link.mov");
    ASSERT_TRUE(f.linked);
    EXPECT_TRUE(sameExistingFile(f.a, f.link));
    // The same file by a detour and in other letter case: comparing the path texts would call
    // these two different.
    EXPECT_TRUE(sameExistingFile(f.a, f.dir / "sub\\..\\SUB\\A.MOV"));
    EXPECT_FALSE(sameExistingFile(f.a, f.b));
    EXPECT_FALSE(sameExistingFile(f.a, f.dir / "missing"));
}

TEST(WindowsFiles, FoldersAreListedAndKnownByIdentity) {
    ScratchDir dir;
    dir.file("节目/第1集.mp4");
    dir.file("节目/子目录/b.mkv");
    auto names = listDir(dir / "节目");
    ASSERT_TRUE(names.has_value()) << names.error();
    // Folders are listed in no fixed order. Sorted by bytes, 子 (E5 in front) comes before 第 (E7).
    // Only the direct entries are there: b.mkv, one level down, is not.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"子目录", "第1集.mp4"}));
    const std::string folder = longFolder(dir);
    ASSERT_TRUE(createDirs(folder).has_value());
    dir.file(folder.substr(dir.path.size() + 1) + "\\视频.mov");
    names = listDir(folder);
    ASSERT_TRUE(names.has_value()) << names.error();
    EXPECT_EQ(*names, std::vector<std::string>{"视频.mov"});
    EXPECT_FALSE(listDir(dir / "missing").has_value());

    EXPECT_EQ(fileIdentityOf(dir / "节目"), fileIdentityOf(dir / "节目\\子目录\\.."));
    EXPECT_NE(fileIdentityOf(dir / "节目"), fileIdentityOf(dir / "节目\\子目录"));
    EXPECT_FALSE(fileIdentityOf(dir / "missing").has_value());
}

TEST(WindowsFiles, FileIdentityByNameAndByHandle) {
    LinkedFiles f("子/甲.mov", "子/乙.mov", "链接.mov");
    ASSERT_TRUE(f.linked);
    const ScratchDir& dir = f.dir;
    auto identity = fileIdentityOf(f.a);
    // Asserted first, so that the comparisons below never hold merely because both sides failed.
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(fileIdentityOf(f.link), identity);
    EXPECT_EQ(fileIdentityOf(dir / "子\\..\\子\\甲.MOV"), identity);
    EXPECT_NE(fileIdentityOf(f.b), identity);
    auto opened = openForReading(f.link);
    ASSERT_TRUE(opened);
    // By handle instead of by name, and opened through the link, yet the identity is that of file
    // a.
    EXPECT_EQ(fileIdentityOf(*opened), identity);
    const std::string folder = longFolder(dir);
    ASSERT_TRUE(createDirs(folder));
    std::string deep = joinPath(folder, "视频.mov");
    ASSERT_TRUE(createTruncate(deep, 0644));
    EXPECT_TRUE(fileIdentityOf(deep)) << deep;
    EXPECT_FALSE(fileIdentityOf(dir / "缺少.mov"));
}

TEST(WindowsEnvironment, VariablesHomeTempAndOwnPath) {
    {
        EnvironmentChange set("SORBELITUNE_TEST_VALUE", "值 value");
        EXPECT_EQ(getEnv("SORBELITUNE_TEST_VALUE"), "值 value");
    }
    // The change was undone with its block, and a variable that is not set gives nullopt, not an
    // empty string.
    EXPECT_EQ(getEnv("SORBELITUNE_TEST_VALUE"), std::nullopt);

    {
        EnvironmentChange home("USERPROFILE", "C:\\Users\\用户");
        EXPECT_EQ(homeDir(), "C:\\Users\\用户");
        // Without LOCALAPPDATA the folder is derived from the home folder, so USERPROFILE has to
        // be set first.
        EnvironmentChange appData("LOCALAPPDATA", std::nullopt);
        EXPECT_EQ(localAppDataDir(), "C:\\Users\\用户\\AppData\\Local");
    }
    {
        EnvironmentChange noHome("USERPROFILE", std::nullopt);
        EXPECT_FALSE(homeDir().has_value());
    }

    std::string temp = tempDir();
    EXPECT_FALSE(temp.ends_with("\\")) << temp;
    EXPECT_TRUE(fileStat(temp).has_value() && fileStat(temp)->isDir) << temp;

    auto self = executablePath();
    ASSERT_TRUE(self.has_value());
    // Tied to the name of the test program: renaming that build target breaks this line.
    EXPECT_TRUE(self->ends_with("\\windows_unit_tests.exe")) << *self;
    EXPECT_TRUE(statIsFile(*self));
    // The folder of the running program comes before the other places.
    EXPECT_EQ(candidatePaths().front(), joinPath(dirName(*self), "ffmpeg.exe"));
}

TEST(WindowsSearchPath, UsesPathAndPathextButNeverTheCurrentFolder) {
    ScratchDir dir;
    std::string bin = dir / "工具 bin";
    dir.file("工具 bin/ffmpeg.exe", "MZ");
    dir.file("工具 bin/tool.bat", "@echo off");
    dir.file("工具 bin/tool.cmd", "@echo off");
    dir.file("cwd/ffmpeg.exe", "MZ");
    dir.file("cwd/sub/ffmpeg.exe", "MZ");
    dir.file("other/ffmpeg.com", "MZ");

    auto saved = currentDir();
    ASSERT_TRUE(SetCurrentDirectoryW(wide(dir / "cwd").c_str()));
    {
        // The empty entry, the dot and sub would all lead to the copies under cwd, so they must be
        // passed over. The last entry is absolute and quoted; it has to be found with its quotes
        // removed.
        EnvironmentChange path("PATH", ";.;sub;\"" + bin + "\"");
        EnvironmentChange ext("PATHEXT", ".COM;.EXE;.BAT;.CMD");
        // PATHEXT says .EXE here, but the answer ends in .exe.
        EXPECT_EQ(searchPath("ffmpeg"), bin + "\\ffmpeg.exe");
        EXPECT_EQ(searchPath("ffmpeg.exe"), bin + "\\ffmpeg.exe");
        EXPECT_EQ(searchPath("tool"), std::nullopt);  // batch files are never offered
        EXPECT_EQ(searchPath("tool.bat"), std::nullopt);
        // cwd/sub/ffmpeg.exe does exist, but a name with a folder in it is not searched for.
        EXPECT_EQ(searchPath("sub\\ffmpeg"), std::nullopt);
    }
    {
        EnvironmentChange path("PATH", dir / "other" + ";" + bin);
        EnvironmentChange ext("PATHEXT", std::nullopt);
        // With PATHEXT unset, .com is still tried, and the earlier folder in PATH wins over the
        // ffmpeg.exe in the later one.
        EXPECT_EQ(searchPath("ffmpeg"), dir / "other" + "\\ffmpeg.com");
    }
    {
        EnvironmentChange path("PATH", ".;" + (dir / "cwd"));
        EnvironmentChange ext("PATHEXT", ".exe");
        EXPECT_EQ(searchPath("ffmpeg"), (dir / "cwd") + "\\ffmpeg.exe");  // named in PATH, so it counts
    }
    {
        EnvironmentChange path("PATH", ".");
        EXPECT_EQ(searchPath("ffmpeg"), std::nullopt);
    }
    // The current folder belongs to the whole process, so later tests would inherit it. Windows
    // also cannot remove the scratch folder while the process still stands inside it.
    SetCurrentDirectoryW(wide(*saved).c_str());
}

}  // namespace
