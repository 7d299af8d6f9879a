/*
 * Checks that output folders are made and tested before any conversion starts. The first test
 * hands prepareOutputFolders a made-up folder check and follows the results into the messages and
 * into each job's refusal. The second runs the real prepareFolder on a scratch folder, and the
 * third covers makeOutdir, which prepares the folder given with -d or stops the batch with an exit
 * code.
 */
#include "batch/output_folders.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "immutable_folder.h"
#include "recording_reporter.h"
#include "tool_runner.h"

namespace {

TEST(OutputFolders, EachFolderOnceAndItsJobsRefused) {
    std::map<std::string, FolderCheck> checks = {
        {"/ok", {}},
        {"/ro", {FolderProblem::notWritable, {}}},
        {"/file/sub", {FolderProblem::cannotMake, "/file 路径里有一项不是文件夹"}},
    };
    std::map<std::string, int> asked;
    // Stands in for the disk and counts the questions. A folder missing from checks makes at()
    // throw, so asking for an unexpected one fails the test.
    const FolderPreparer prepare = [&](const std::string& folder) {
        ++asked[folder];
        return checks.at(folder);
    };
    std::vector<Job> jobs = {{"a", "/ok/a.m4a", "128k"},       {"b", "/ro/b.m4a", "128k"}, {"c", "/ro/c.m4a", "128k"},
                             {"d", "/file/sub/d.m4a", "128k"}, {"e", "/ok/e.m4a", "128k"}, {"f", "/ro/f.m4a", "128k"}};
    jobs[5].skip = true;  // kept as it is: its folder does not matter
    RecordingReporter reporter;
    EXPECT_EQ(prepareOutputFolders(jobs, reporter, prepare), 2);
    // Jobs b, c and d are refused, but /ro is reported once for both of its jobs: one line per
    // folder, in the order the jobs first name them.
    EXPECT_EQ(reporter.take(),
              (std::vector<std::string>{
                  said(Tone::error, "错误: 输出目录不能写入: /ro，请用 -d 指定一个可以写入的文件夹"),
                  said(Tone::error, "错误: 无法创建输出目录 /file/sub: /file 路径里有一项不是文件夹")}));
    EXPECT_EQ(asked, (std::map<std::string, int>{{"/ok", 1}, {"/ro", 1}, {"/file/sub", 1}}));
    // Stands for "no refusal". Job f has it although its folder is /ro, because it is skipped.
    const std::optional<std::string> ok;
    const std::vector<std::optional<std::string>> refusals = {ok,
                                                              "无法写入输出目录 /ro，这个文件没有转换",
                                                              "无法写入输出目录 /ro，这个文件没有转换",
                                                              "无法写入输出目录 /file/sub，这个文件没有转换",
                                                              ok,
                                                              ok};
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].refusal, refusals[i]) << i;
}

TEST(OutputFolders, TheFileSystemsOwnCheck) {
    ScratchDir dir;
    // The missing parent "new" is made along with "deeper".
    EXPECT_EQ(prepareFolder(dir / "new/deeper").problem, FolderProblem::none);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new/deeper"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "new/deeper"));  // the probe is gone
    dir.file("plain", "x");
    // The reason alone: the message that shows it names the operation.
    const FolderCheck underAFile = prepareFolder(dir / "plain/sub");
    EXPECT_EQ(underAFile.problem, FolderProblem::cannotMake);
    EXPECT_EQ(underAFile.reason, dir / "plain 路径里有一项不是文件夹");

    std::string locked = dir.dir("locked");
    // An immutable folder refuses new entries even to root, whom permission bits would not stop.
    // Declared after dir, it is destroyed first, which matters because an immutable folder cannot
    // be deleted.
    ImmutableFolder readOnly(locked);
    // Leaves the test here; the checks above have already counted.
    if (!readOnly.made) GTEST_SKIP() << "chattr +i is not available here";
    EXPECT_EQ(prepareFolder(locked).problem, FolderProblem::notWritable);
    // The same locked folder gives another problem one level down: the new folder cannot even be
    // made.
    const FolderCheck inLocked = prepareFolder(locked + "/new");
    EXPECT_EQ(inLocked.problem, FolderProblem::cannotMake);
    EXPECT_EQ(inLocked.reason, "没有权限");
}

TEST(OutputFolders, TheOutdirIsMadeBeforeTheBatchOrStopsIt) {
    ScratchDir dir;
    const std::string file = dir.file("plain", "x");
    auto options = [](const std::string& outdir, const std::string& output = "") {
        Options opts;
        opts.outdir = outdir;
        opts.output = output;
        return opts;
    };
    RecordingReporter reporter;
    // Without -d there is nothing to make, and that counts as success.
    EXPECT_TRUE(makeOutdir(options(""), reporter));
    EXPECT_TRUE(makeOutdir(options(dir / "under/file", "x.m4a"), reporter)) << "-o wins over -d";
    // With -o the folder from -d must not be created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "under"));
    EXPECT_TRUE(makeOutdir(options(dir / "new/deeper"), reporter));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new/deeper"));
    // Success is silent. The later comparisons expect one message each, so they rely on take()
    // emptying the recorder.
    EXPECT_EQ(reporter.take(), std::vector<std::string>{});

    auto notAFolder = makeOutdir(options(file), reporter);
    // Stops the test on an unexpected success, since error() may only be read when there is an
    // error.
    ASSERT_FALSE(notAFolder);
    EXPECT_EQ(notAFolder.error(), ExitCode::failure);
    EXPECT_EQ(reporter.take(), std::vector<std::string>{said(Tone::error, "错误: 输出目录不是文件夹: " + file)});

    auto below = makeOutdir(options(file + "/sub"), reporter);
    ASSERT_FALSE(below);
    // The reason names the part of the path that is in the way, not the folder that was asked for.
    const std::string why = file + " 路径里有一项不是文件夹";
    EXPECT_EQ(reporter.take(),
              std::vector<std::string>{said(Tone::error, "错误: 无法创建输出目录 " + file + "/sub: " + why)});
}

}  // namespace
