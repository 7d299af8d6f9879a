#include "fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_runner.h"

namespace {

// Sets (or with nullopt unsets) a variable for one test and restores it.
class envOverride {
public:
    envOverride(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~envOverride() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

int modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

int currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(mask);
}

TEST(Fs, FileInformationFollowsLinks) {
    scratchDir scratch;
    std::string file = scratch.file("a.mp4", "12345");
    std::string dir = scratch.dir("folder");
    std::string link = scratch / "link";
    std::string dangling = scratch / "dangling";
    std::string fifo = scratch / "fifo";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((scratch / "gone").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    auto info = fileStat(link);
    ASSERT_TRUE(info) << info.error();
    EXPECT_TRUE(info->isRegular);
    EXPECT_FALSE(info->isDir);
    EXPECT_EQ(info->size, 5);
    EXPECT_TRUE(fileStat(dir)->isDir);

    auto missing = fileStat(scratch / "gone");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "stat " + scratch / "gone" + ": No such file or directory");

    EXPECT_TRUE(statIsFile(file));
    EXPECT_TRUE(statIsFile(link));
    EXPECT_FALSE(statIsFile(dir));
    EXPECT_FALSE(statIsFile(dangling));
    EXPECT_FALSE(statIsFile(fifo));
    EXPECT_FALSE(statIsFile(scratch / "gone"));
}

TEST(Fs, SameExistingFile) {
    scratchDir scratch;
    std::string a = scratch.file("a");
    std::string b = scratch.file("b");
    std::string hard = scratch / "hard";
    std::string soft = scratch / "soft";
    ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(a.c_str(), soft.c_str()), 0);
    EXPECT_TRUE(sameExistingFile(a, hard));
    EXPECT_TRUE(sameExistingFile(soft, a));
    EXPECT_TRUE(sameExistingFile(a, scratch.path + "/./a"));
    EXPECT_FALSE(sameExistingFile(a, b));
    EXPECT_FALSE(sameExistingFile(a, scratch / "missing"));
    EXPECT_FALSE(sameExistingFile(scratch / "missing", scratch / "missing"));
}

TEST(Fs, FileIdentity) {
    scratchDir scratch;
    std::string a = scratch.file("a");
    std::string b = scratch.file("b");
    std::string hard = scratch / "hard";
    std::string soft = scratch / "soft";
    ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(a.c_str(), soft.c_str()), 0);
    auto identity = fileIdentityOf(a);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(fileIdentityOf(hard), identity);
    EXPECT_EQ(fileIdentityOf(soft), identity);
    EXPECT_NE(fileIdentityOf(b), identity);
    auto opened = openForReading(soft);
    ASSERT_TRUE(opened);
    EXPECT_EQ(fileIdentityOf(*opened), identity);
    auto missing = fileIdentityOf(scratch / "missing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find(scratch / "missing"), std::string::npos) << missing.error();
}

TEST(Fs, CurrentDir) {
    auto dir = currentDir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, std::filesystem::current_path().string());
}

TEST(Fs, CreateDirsMakesMissingParents) {
    scratchDir scratch;
    std::string deep = scratch / "a/b/c/";
    ASSERT_TRUE(createDirs(deep));
    EXPECT_TRUE(fileStat(scratch / "a/b/c")->isDir);
    EXPECT_EQ(modeOf(scratch / "a"), 0755 & ~currentUmask());
    EXPECT_EQ(modeOf(scratch / "a/b/c"), 0755 & ~currentUmask());
    EXPECT_TRUE(createDirs(deep)) << "an existing folder is fine";

    std::string file = scratch.file("plain");
    auto blocked = createDirs(file + "/sub");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find(file), std::string::npos) << blocked.error();
    auto onFile = createDirs(file);
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error(), "mkdir " + file + ": Not a directory");
}

TEST(Fs, CreateUniqueMakesNewFilesOnly) {
    scratchDir scratch;
    auto first = createUnique(scratch.path, ".sorbelitune-*", 0600);
    auto second = createUnique(scratch.path, ".sorbelitune-*", 0600);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(first->path, second->path);
    EXPECT_TRUE(first->file.isOpen());
    std::string name = first->path.substr(scratch.path.size() + 1);
    ASSERT_GT(name.size(), std::string(".sorbelitune-").size());
    EXPECT_EQ(name.rfind(".sorbelitune-", 0), 0u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789", 13), std::string::npos) << name;
    EXPECT_EQ(modeOf(first->path), 0600);
    ASSERT_TRUE(writeAll(first->file.get(), "x", 1));
    EXPECT_EQ(readFile(first->path), "x");

    auto suffixed = createUnique(scratch.path, "probe-*.tmp", 0600);
    ASSERT_TRUE(suffixed);
    EXPECT_TRUE(suffixed->path.ends_with(".tmp"));

    auto noFolder = createUnique(scratch / "missing", ".sorbelitune-*", 0600);
    ASSERT_FALSE(noFolder);
    EXPECT_NE(noFolder.error().find("No such file or directory"), std::string::npos) << noFolder.error();
    EXPECT_FALSE(createUnique(scratch.path, "../escape-*", 0600));
}

TEST(Fs, CreateTruncateWriteAllAndRead) {
    scratchDir scratch;
    std::string path = scratch.file("out.bin", std::string(10000, 'o'));
    std::string payload(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    {
        auto file = createTruncate(path, 0755);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE(writeAll(file->get(), payload.data(), payload.size()));
        EXPECT_TRUE(file->close());
        EXPECT_FALSE(file->isOpen());
    }
    EXPECT_EQ(readFile(path), payload);

    auto fresh = createTruncate(scratch / "new.exe", 0755);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(modeOf(scratch / "new.exe"), 0755 & ~currentUmask());

    auto reading = openForReading(path);
    ASSERT_TRUE(reading) << reading.error();
    char first[4];
    EXPECT_EQ(read(reading->get(), first, sizeof first), 4);
    EXPECT_EQ(std::string(first, 4), payload.substr(0, 4));

    auto missing = openForReading(scratch / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "open " + scratch / "missing" + ": No such file or directory");
    EXPECT_FALSE(writeAll(reading->get(), "x", 1)) << "read-only descriptor";
}

TEST(Fs, FileHandleMovesAndClosesOnce) {
    scratchDir scratch;
    auto opened = openForReading(scratch.file("f"));
    ASSERT_TRUE(opened);
    int fd = opened->get();
    fileHandle moved = std::move(*opened);
    EXPECT_FALSE(opened->isOpen());
    EXPECT_EQ(moved.get(), fd);
    fileHandle other;
    other = std::move(moved);
    EXPECT_EQ(other.get(), fd);
    EXPECT_TRUE(other.close());
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor closed";
    EXPECT_TRUE(other.close()) << "closing twice is harmless";
}

TEST(Fs, RenameReplaceAndRemove) {
    scratchDir scratch;
    std::string from = scratch.file("ffmpeg.exe.part", "new");
    std::string to = scratch.file("ffmpeg.exe", "old");
    ASSERT_TRUE(renameReplace(from, to));
    EXPECT_EQ(readFile(to), "new");
    EXPECT_FALSE(fileExists(from));

    auto failed = renameReplace(from, to);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find(from), std::string::npos) << failed.error();
    EXPECT_NE(failed.error().find("No such file or directory"), std::string::npos) << failed.error();

    removeFile(to);
    EXPECT_FALSE(fileExists(to));
    removeFile(to);  // already gone: no error to see
}

TEST(Fs, ExecutablePath) {
    auto path = executablePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_TRUE(path->ends_with("/fs_test")) << *path;
}

TEST(Fs, Environment) {
    {
        envOverride set("SORBELITUNE_TEST_VAR", "value with spaces");
        EXPECT_EQ(getEnv("SORBELITUNE_TEST_VAR"), "value with spaces");
    }
    {
        envOverride empty("SORBELITUNE_TEST_VAR", "");
        EXPECT_EQ(getEnv("SORBELITUNE_TEST_VAR"), "");
    }
    EXPECT_EQ(getEnv("SORBELITUNE_TEST_VAR"), std::nullopt);

    {
        envOverride home("HOME", "/somewhere/home");
        EXPECT_EQ(homeDir(), "/somewhere/home");
    }
    {
        envOverride home("HOME", std::nullopt);
        auto dir = homeDir();
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(*dir, getpwuid(getuid())->pw_dir);
    }

    {
        envOverride tmp("TMPDIR", "/var/scratch");
        EXPECT_EQ(tempDir(), "/var/scratch");
    }
    {
        envOverride tmp("TMPDIR", "");
        EXPECT_EQ(tempDir(), "/tmp");
    }
}

TEST(Fs, SearchPathLooksOnlyInAbsolutePathFolders) {
    scratchDir scratch;
    std::string cwdTool = scratch.file("cwd/ffmpeg", "#!/bin/sh\n");
    chmod(cwdTool.c_str(), 0755);
    scratch.file("plain/ffmpeg", "not executable");
    scratch.dir("dir/ffmpeg");
    chmod((scratch / "dir/ffmpeg").c_str(), 0755);
    std::string tool = scratch.file("bin/ffmpeg", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    std::string later = scratch.file("later/ffmpeg", "#!/bin/sh\n");
    chmod(later.c_str(), 0755);

    std::string saved = std::filesystem::current_path().string();
    ASSERT_EQ(chdir((scratch / "cwd").c_str()), 0);
    {
        envOverride path("PATH", ":.:cwd:" + scratch / "missing" + ":" + scratch / "plain" + ":" +
                                     scratch / "dir" + ":" + scratch / "bin/" + ":" + scratch / "later");
        EXPECT_EQ(searchPath("ffmpeg"), tool);
        EXPECT_EQ(searchPath("nothing"), std::nullopt);
        EXPECT_EQ(searchPath("bin/ffmpeg"), std::nullopt);
        EXPECT_EQ(searchPath(""), std::nullopt);
    }
    {
        envOverride path("PATH", ":.");
        EXPECT_EQ(searchPath("ffmpeg"), std::nullopt) << "the current folder never counts";
    }
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

}  // namespace
