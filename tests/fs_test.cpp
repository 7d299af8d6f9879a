/*
 * Exercises the file system and environment helpers against the real system. Each file test builds
 * its files in a ScratchDir of its own, calls the helper and then checks both the returned value
 * and what is on disk. Failures matter as much as successes: many tests compare the error text or
 * look for the path in it. The environment and the current folder belong to the whole process, so
 * tests that change them put them back before they end.
 */
#include "system/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "tool_runner.h"

namespace {

// Sets (or with nullopt unsets) a variable for one test and restores it.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string right away, because setenv or unsetenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Restoring in the destructor also covers a test that an ASSERT leaves early.
    ~EnvOverride() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty means the variable did not exist, which differs from one that was set to an empty
    // string.
    std::optional<std::string> old_;
};

int currentUmask() {
    // umask() can be read only by setting it, so it is set to 0 for a moment and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(mask);
}

TEST(Fs, FileInformationFollowsLinks) {
    ScratchDir scratch;
    std::string file = scratch.file("a.mp4", "12345");
    std::string dir = scratch.dir("folder");
    std::string link = scratch / "link";
    std::string dangling = scratch / "dangling";
    std::string fifo = scratch / "fifo";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((scratch / "gone").c_str(), dangling.c_str()), 0);
    // A named pipe exists without being a regular file or a folder, so it tells "exists" apart
    // from "is a file".
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    auto info = fileStat(link);
    ASSERT_TRUE(info) << info.error();
    EXPECT_TRUE(info->isRegular);
    EXPECT_FALSE(info->isDir);
    // Five is the length of "12345", the content of the target; the link itself would report the
    // length of its path.
    EXPECT_EQ(info->size, 5);
    EXPECT_TRUE(fileStat(dir)->isDir);

    auto missing = fileStat(scratch / "gone");
    ASSERT_FALSE(missing);
    // The slash operator joins the path before the pluses run. The whole message is compared, so
    // changing its wording breaks this test.
    EXPECT_EQ(missing.error(), "无法读取文件信息 " + scratch / "gone" + ": 文件或文件夹不存在");

    EXPECT_TRUE(statIsFile(file));
    EXPECT_TRUE(statIsFile(link));
    EXPECT_FALSE(statIsFile(dir));
    // The link exists but its target does not, and following it decides the answer.
    EXPECT_FALSE(statIsFile(dangling));
    EXPECT_FALSE(statIsFile(fifo));
    EXPECT_FALSE(statIsFile(scratch / "gone"));
}

// File a with a hard link and a symbolic link to it, and another file b.
struct LinkedFiles {
    ScratchDir scratch;
    std::string a = scratch.file("a");
    std::string b = scratch.file("b");
    std::string hard = scratch / "hard";
    std::string soft = scratch / "soft";
    // Members are initialised in the order they are declared, so scratch and both files exist by
    // the time the links are made. ASSERT cannot be used here, hence the flag that each test
    // checks first.
    bool linked = link(a.c_str(), hard.c_str()) == 0 && symlink(a.c_str(), soft.c_str()) == 0;
};

TEST(Fs, SameExistingFile) {
    LinkedFiles f;
    ASSERT_TRUE(f.linked);
    EXPECT_TRUE(sameExistingFile(f.a, f.hard));
    EXPECT_TRUE(sameExistingFile(f.soft, f.a));
    // The same file under a different spelling: comparing the path strings would not be enough.
    EXPECT_TRUE(sameExistingFile(f.a, f.scratch.path + "/./a"));
    EXPECT_FALSE(sameExistingFile(f.a, f.b));
    EXPECT_FALSE(sameExistingFile(f.a, f.scratch / "missing"));
    // Even two equal paths are not the same existing file when nothing is there.
    EXPECT_FALSE(sameExistingFile(f.scratch / "missing", f.scratch / "missing"));
}

TEST(Fs, FileIdentity) {
    LinkedFiles f;
    ASSERT_TRUE(f.linked);
    auto identity = fileIdentityOf(f.a);
    ASSERT_TRUE(identity) << identity.error();
    // A hard link shares the file itself and a symbolic link is followed, so both have the
    // identity of a.
    EXPECT_EQ(fileIdentityOf(f.hard), identity);
    EXPECT_EQ(fileIdentityOf(f.soft), identity);
    EXPECT_NE(fileIdentityOf(f.b), identity);
    auto opened = openForReading(f.soft);
    ASSERT_TRUE(opened);
    // The identity taken from an open descriptor must equal the one taken from a path, so the two
    // forms can be compared with each other.
    EXPECT_EQ(fileIdentityOf(*opened), identity);
    const std::string missingPath = f.scratch / "missing";
    auto missing = fileIdentityOf(missingPath);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find(missingPath), std::string::npos) << missing.error();
}

TEST(Fs, CurrentDir) {
    auto dir = currentDir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, std::filesystem::current_path().string());
}

TEST(Fs, CreateDirsMakesMissingParents) {
    ScratchDir scratch;
    // The trailing slash is deliberate: it must not count as one more, nameless folder.
    std::string deep = scratch / "a/b/c/";
    ASSERT_TRUE(createDirs(deep));
    EXPECT_TRUE(fileStat(scratch / "a/b/c")->isDir);
    // The parents get the same mode as the last folder, less what the umask removes: 0755 with a
    // umask of 077 leaves 0700.
    EXPECT_EQ(modeOf(scratch / "a"), 0755 & ~currentUmask());
    EXPECT_EQ(modeOf(scratch / "a/b/c"), 0755 & ~currentUmask());
    EXPECT_TRUE(createDirs(deep)) << "an existing folder is fine";

    std::string file = scratch.file("plain");
    // A plain file stands where a parent folder is needed, and the error must name it.
    auto blocked = createDirs(file + "/sub");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find(file), std::string::npos) << blocked.error();
    // An existing path is accepted only if it is a folder; an existing file in its place is an
    // error.
    auto onFile = createDirs(file);
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error(), "无法创建文件夹 " + file + ": 路径里有一项不是文件夹");
}

TEST(Fs, DirWritableProbesAndLeavesNothingBehind) {
    ScratchDir scratch;
    EXPECT_TRUE(dirWritable(scratch.path));
    // Whether a folder is writable is found by trying, so the attempt must clean up after itself.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path)) << "the probe is gone";
    EXPECT_FALSE(dirWritable(scratch / "missing"));
    EXPECT_FALSE(dirWritable(scratch.file("a-file")));
}

TEST(Fs, CreateUniqueMakesNewFilesOnly) {
    ScratchDir scratch;
    // The star in the pattern is replaced by decimal digits, and two calls with the same pattern
    // must give two different files.
    auto first = createUnique(scratch.path, ".sorbelitune-*", 0600);
    auto second = createUnique(scratch.path, ".sorbelitune-*", 0600);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(first->path, second->path);
    EXPECT_TRUE(first->file.isOpen());
    // The extra one skips the slash between folder and name.
    std::string name = first->path.substr(scratch.path.size() + 1);
    ASSERT_GT(name.size(), std::string(".sorbelitune-").size());
    EXPECT_EQ(name.rfind(".sorbelitune-", 0), 0u) << name;
    // 13 is the length of ".sorbelitune-", so the search covers just the part that replaced the
    // star.
    EXPECT_EQ(name.find_first_not_of("0123456789", 13), std::string::npos) << name;
    EXPECT_EQ(modeOf(first->path), 0600);
    ASSERT_TRUE(writeAll(first->file.get(), "x", 1));
    EXPECT_EQ(readFile(first->path), "x");

    auto suffixed = createUnique(scratch.path, "probe-*.tmp", 0600);
    ASSERT_TRUE(suffixed);
    EXPECT_TRUE(suffixed->path.ends_with(".tmp"));

    auto noFolder = createUnique(scratch / "missing", ".sorbelitune-*", 0600);
    ASSERT_FALSE(noFolder);
    EXPECT_NE(noFolder.error().find("文件或文件夹不存在"), std::string::npos) << noFolder.error();
    // A pattern with a path separator is refused, since it could create the file outside the given
    // folder.
    EXPECT_FALSE(createUnique(scratch.path, "../escape-*", 0600));
}

TEST(Fs, CreateTruncateWriteAllAndRead) {
    ScratchDir scratch;
    std::string path = scratch.file("out.bin", std::string(10000, 'o'));
    // Three MiB and seven bytes is no multiple of a usual buffer size, and the content includes
    // zero bytes, so neither a partial write nor treating the data as a C string would go
    // unnoticed.
    std::string payload(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    {
        auto file = createTruncate(path, 0755);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE(writeAll(file->get(), payload.data(), payload.size()));
        // Closing by hand returns a result that can be checked, and leaves the handle empty for
        // its destructor.
        EXPECT_TRUE(file->close());
        EXPECT_FALSE(file->isOpen());
    }
    EXPECT_EQ(readFile(path), payload);

    auto fresh = createTruncate(scratch / "new.exe", 0755);
    ASSERT_TRUE(fresh);
    // The mode counts for a newly created file, again reduced by the umask.
    EXPECT_EQ(modeOf(scratch / "new.exe"), 0755 & ~currentUmask());

    auto reading = openForReading(path);
    ASSERT_TRUE(reading) << reading.error();
    char first[4];
    EXPECT_EQ(read(reading->get(), first, sizeof first), 4);
    EXPECT_EQ(std::string(first, 4), payload.substr(0, 4));

    auto missing = openForReading(scratch / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "无法打开 " + scratch / "missing" + ": 文件或文件夹不存在");
    EXPECT_FALSE(writeAll(reading->get(), "x", 1)) << "read-only descriptor";
}

TEST(Fs, ReadSomeReadAtAndFileSize) {
    ScratchDir scratch;
    std::string content(200000, '\0');
    // The i / 256 term shifts the pattern from one 256-byte block to the next, so data read from
    // the wrong block does not look right by chance.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + i / 256);
    auto file = openForReading(scratch.file("data.bin", content));
    ASSERT_TRUE(file) << file.error();

    EXPECT_EQ(fileSize(file->get()), content.size());
    // A read that reaches the end is short, not failed: 50 bytes from offset 199990 give the last
    // 10 of 200000, and any offset at or past the end gives 0.
    const struct {
        const char* name;
        std::uint64_t offset;
        std::size_t size;
        std::size_t expected;  // bytes read
    } cases[] = {
        {"from the start", 0, 100, 100},
        {"in the middle", 123457, 70000, 70000},
        {"up to the last byte", 199990, 10, 10},
        {"running past the end", 199990, 50, 10},
        {"at the end", 200000, 5, 0},
        {"beyond the end", 300000, 5, 0},
        {"nothing asked", 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(c.size, '?');
        auto n = readAt(file->get(), c.offset, buffer.data(), c.size);
        ASSERT_TRUE(n) << n.error();
        EXPECT_EQ(*n, c.expected);
        // The offset is capped at the content size because substr throws when it starts beyond the
        // end, as the row with 300000 would.
        EXPECT_EQ(buffer.substr(0, *n), content.substr(std::min<std::size_t>(c.offset, content.size()), *n));
    }

    char first[5];
    // readSome works from the descriptor's current position, so it is set here instead of relying
    // on where the reads before left it.
    ASSERT_EQ(lseek(file->get(), 0, SEEK_SET), 0);
    EXPECT_EQ(readSome(file->get(), first, sizeof first), 5u);
    EXPECT_EQ(std::string(first, 5), content.substr(0, 5));
    ASSERT_EQ(lseek(file->get(), 0, SEEK_END), static_cast<off_t>(content.size()));
    // Zero bytes without an error is how the end of the file is told.
    EXPECT_EQ(readSome(file->get(), first, sizeof first), 0u) << "at the end";

    // The errors are the system's text alone.
    auto writeOnly = createTruncate(scratch / "w.bin", 0644);
    ASSERT_TRUE(writeOnly);
    EXPECT_EQ(readSome(writeOnly->get(), first, sizeof first).error(), "Bad file descriptor");
    EXPECT_EQ(readAt(writeOnly->get(), 0, first, sizeof first).error(), "Bad file descriptor");
    EXPECT_EQ(fileSize(-1).error(), "Bad file descriptor");
}

TEST(Fs, ReadWholeFileUpToALimit) {
    ScratchDir scratch;
    const std::string text = "0123456789";
    // "complete" is false only when something was cut off. Ten bytes with a limit of 10 are
    // complete, with a limit of 9 they are not, so the reader has to look past the limit to know.
    const struct {
        const char* name;
        std::string content;
        std::size_t limit;
        std::string bytes;
        bool complete;
    } cases[] = {
        {"empty", "", 10, "", true},
        {"shorter than the limit", text, 11, text, true},
        {"as long as the limit", text, 10, text, true},
        {"one byte over the limit", text, 9, "012345678", false},
        {"larger than a read", std::string(100000, 'x'), 100000, std::string(100000, 'x'), true},
        {"far over the limit", std::string(100000, 'x'), 3, "xxx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = readWholeFile(scratch.file("f.txt", c.content), c.limit);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->bytes, c.bytes);
        EXPECT_EQ(read->complete, c.complete);
    }

    auto missing = readWholeFile(scratch / "missing", 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "无法打开 " + scratch / "missing" + ": 文件或文件夹不存在");
    // On Linux a folder can be opened for reading and fails only at the first read, which is why
    // this message starts with "read" and not with the text for a failed open.
    auto folder = readWholeFile(scratch.dir("folder"), 10);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "read " + scratch / "folder" + ": Is a directory");
}

TEST(Fs, FileHandleMovesAndClosesOnce) {
    ScratchDir scratch;
    auto opened = openForReading(scratch.file("f"));
    ASSERT_TRUE(opened);
    int fd = opened->get();
    FileHandle moved = std::move(*opened);
    // The source must let go of the descriptor; otherwise both handles would close the same
    // number.
    EXPECT_FALSE(opened->isOpen());
    EXPECT_EQ(moved.get(), fd);
    FileHandle other;
    other = std::move(moved);
    EXPECT_EQ(other.get(), fd);
    EXPECT_TRUE(other.close());
    // F_GETFD fails on a number that is not open, which proves that close() reached the system and
    // did not just clear the handle.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor closed";
    // The number may already belong to another file by then, so a second close must not reach the
    // system with it.
    EXPECT_TRUE(other.close()) << "closing twice is harmless";
}

TEST(Fs, RenameReplaceAndRemove) {
    ScratchDir scratch;
    std::string from = scratch.file("ffmpeg.exe.part", "new");
    std::string to = scratch.file("ffmpeg.exe", "old");
    ASSERT_TRUE(renameReplace(from, to));
    EXPECT_EQ(readFile(to), "new");
    EXPECT_FALSE(fileExists(from));

    // The first rename used up the source, so the same call now fails and must name the missing
    // path.
    auto failed = renameReplace(from, to);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find(from), std::string::npos) << failed.error();
    EXPECT_NE(failed.error().find("文件或文件夹不存在"), std::string::npos) << failed.error();

    removeFile(to);
    EXPECT_FALSE(fileExists(to));
    removeFile(to);  // already gone: no error to see
}

TEST(Fs, ExecutablePath) {
    auto path = executablePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, std::filesystem::canonical("/proc/self/exe").string());
    // Tied to the name of the test program: renaming the build target breaks this line.
    EXPECT_TRUE(path->ends_with("/unit_tests")) << *path;
}

TEST(Fs, Environment) {
    {
        EnvOverride set("SORBELITUNE_TEST_VAR", "value with spaces");
        EXPECT_EQ(getEnv("SORBELITUNE_TEST_VAR"), "value with spaces");
    }
    {
        EnvOverride empty("SORBELITUNE_TEST_VAR", "");
        // Set but empty is a value of its own, distinct from the nullopt of an unset variable
        // below.
        EXPECT_EQ(getEnv("SORBELITUNE_TEST_VAR"), "");
    }
    // The overrides above have restored the state from before, so this holds only if the variable
    // is not set where the tests run.
    EXPECT_EQ(getEnv("SORBELITUNE_TEST_VAR"), std::nullopt);

    {
        EnvOverride home("HOME", "/somewhere/home");
        EXPECT_EQ(homeDir(), "/somewhere/home");
    }
    {
        EnvOverride home("HOME", std::nullopt);
        auto dir = homeDir();
        ASSERT_TRUE(dir) << dir.error();
        // Without HOME the folder comes from the user's entry in the password database.
        EXPECT_EQ(*dir, getpwuid(getuid())->pw_dir);
    }

    {
        EnvOverride tmp("TMPDIR", "/var/scratch");
        EXPECT_EQ(tempDir(), "/var/scratch");
    }
    {
        EnvOverride tmp("TMPDIR", "");
        // For the temporary folder, unlike for getEnv, an empty value counts as not set.
        EXPECT_EQ(tempDir(), "/tmp");
    }
}

TEST(Fs, SearchPathLooksOnlyInAbsolutePathFolders) {
    ScratchDir scratch;
    // Decoys come first: a program in the current folder, a file without the execute bit and a
    // folder named ffmpeg with it. Only then come two real matches, bin and later.
    std::string cwdTool = scratch.file("cwd/ffmpeg", "#!/bin/sh\n");
    chmod(cwdTool.c_str(), 0755);
    scratch.file("plain/ffmpeg", "not executable");
    scratch.dir("dir/ffmpeg");
    chmod((scratch / "dir/ffmpeg").c_str(), 0755);
    std::string tool = scratch.file("bin/ffmpeg", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    std::string later = scratch.file("later/ffmpeg", "#!/bin/sh\n");
    chmod(later.c_str(), 0755);

    // The current folder belongs to the process, so it is saved here and restored at the end for
    // the tests that follow.
    std::string saved = std::filesystem::current_path().string();
    ASSERT_EQ(chdir((scratch / "cwd").c_str()), 0);
    {
        // The empty entry, "." and "cwd" all lead to the decoy in the current folder and are
        // skipped because they are not absolute. The first usable match wins, and the slash at the
        // end of "bin/" must not be doubled in the result.
        EnvOverride path("PATH", ":.:cwd:" + scratch / "missing" + ":" + scratch / "plain" + ":" + scratch / "dir" +
                                     ":" + scratch / "bin/" + ":" + scratch / "later");
        EXPECT_EQ(searchPath("ffmpeg"), tool);
        EXPECT_EQ(searchPath("nothing"), std::nullopt);
        // A name with a slash is a path, not a program name, and is not searched for.
        EXPECT_EQ(searchPath("bin/ffmpeg"), std::nullopt);
        EXPECT_EQ(searchPath(""), std::nullopt);
    }
    {
        EnvOverride path("PATH", ":.");
        EXPECT_EQ(searchPath("ffmpeg"), std::nullopt) << "the current folder never counts";
    }
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

}  // namespace
