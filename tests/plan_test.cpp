/*
 * Checks how a list of entries becomes a plan: which inputs are converted, where each result goes,
 * and what is said about the rest. The tests create real files and links in a scratch folder, make
 * it the current folder, plan with relative names and compare pairs of input and output, often
 * together with the lines a recording reporter collected. Wrong usage refuses the whole plan with
 * an exit code, whereas a missing or unreadable input costs one failure and planning goes on. The
 * thread through the cases is that no output may land on a source or on another job's output.
 */
#include "batch/plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "recording_reporter.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/folder_inputs.h"
#include "expected_facts.h"
#include "system/fs.h"
#include "tool_runner.h"

namespace {

// The plan of entries that are not refused.
Plan plannedJobs(const std::vector<std::string>& entries, const Options& opts, const std::string& bitrate,
                 bool fromDialog, Reporter& reporter, const std::vector<std::string>& foundBelow = {}) {
    auto planned = planJobs(entries, opts, bitrate, fromDialog, reporter, foundBelow);
    EXPECT_TRUE(planned.has_value()) << "refused with exit code " << processExitCode(planned.error());
    // A refusal has already failed the test above; the empty plan lets the caller carry on instead
    // of reading a value that is not there.
    return planned ? std::move(*planned) : Plan{};
}

// The same where what planning says does not matter.
Plan plannedJobs(const std::vector<std::string>& entries, const Options& opts, const std::string& bitrate,
                 bool fromDialog, const std::vector<std::string>& foundBelow = {}) {
    RecordingReporter reporter;
    return plannedJobs(entries, opts, bitrate, fromDialog, reporter, foundBelow);
}

using Said = std::vector<std::string>;

// Works inside a fresh scratch folder so that entries can be relative.
struct ScratchWork {
    // Both members exist before the body runs, so the old folder is remembered before the process
    // moves into the new one.
    ScratchWork() : previous(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
    // This body runs before the members are destroyed, so the process has left the scratch folder
    // by the time `dir` goes away.
    ~ScratchWork() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
    ScratchDir dir;
};

// The two paths of a job, cut out so that whole plans can be compared and printed in one
// expectation.
struct Planned {
    std::string input;
    std::string output;
    bool operator==(const Planned&) const = default;
};

// GoogleTest picks this up to print a failed comparison as readable pairs.
std::ostream& operator<<(std::ostream& out, const Planned& p) { return out << p.input << " -> " << p.output; }

// Keeps the order of the jobs, so comparing the result also checks the order. Bitrate, refusal and
// the rest are dropped and need checks of their own.
std::vector<Planned> jobsOf(const Plan& p) {
    std::vector<Planned> result;
    for (const Job& job : p.jobs) result.push_back({job.input, job.output});
    return result;
}

std::string missingLine(const std::string& path) { return said(Tone::error, "错误: 文件不存在: " + path); }

Options withOutput(const std::string& output, const std::string& outdir = "") {
    Options opts;
    opts.output = output;
    opts.outdir = outdir;
    return opts;
}

// Two names, no names and two blank ones all fail to give the one input that -o needs.
TEST(PlanJobs, OutputOptionNeedsExactlyOneEntry) {
    ScratchWork work;
    for (const std::vector<std::string>& entries :
         {std::vector<std::string>{"a.mov", "b.mov"}, std::vector<std::string>{}, std::vector<std::string>{"", ""}}) {
        SCOPED_TRACE(testing::PrintToString(entries));
        RecordingReporter reporter;
        auto p = planJobs(entries, withOutput("x.m4a"), "128k", false, reporter);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), ExitCode::refused);
        // Refused before anything is looked up: no missing-file line.
        EXPECT_EQ(reporter.take(), Said{said(Tone::error, oneInputOnlyRefusal)});
    }
}

TEST(PlanJobs, ArgumentForms) {
    ScratchWork work;
    // a.m4a and b.m4a exist on purpose: a result already on disk does not change the planned name,
    // so a.mov still goes to a.m4a.
    for (const char* name : {"a.mov", "b.m4a", "c.mov", "a.m4a"}) work.dir.file(name);
    struct FormCase {
        std::vector<std::string> entries;
        Options opts;
        bool fromDialog;
        std::vector<Planned> expected;
    };
    // Two entries mean "video target.m4a" only if the second ends in .m4a, the first does not, no
    // outdir is set and they did not come from a dialog; otherwise all are inputs. The target
    // keeps its typed spaces, as " new.m4a " shows, while an input is trimmed and unquoted. With
    // -o the outdir is ignored, and an output equal to its input gets _converted before the
    // extension, even where only letter case differs.
    const std::vector<FormCase> cases = {
        {{"a.mov"}, {}, false, {{"a.mov", "a.m4a"}}},
        {{"a.mov", "b.m4a"}, {}, false, {{"a.mov", "b.m4a"}}},
        {{"a.mov", "new.m4a"}, {}, false, {{"a.mov", "new.m4a"}}},
        {{"a.mov", " new.m4a "}, {}, false, {{"a.mov", " new.m4a "}}},
        {{"a.m4a", "b.m4a"}, {}, false, {{"a.m4a", "a_converted.m4a"}, {"b.m4a", "b_converted.m4a"}}},
        {{"b.m4a", "a.mov"}, {}, false, {{"b.m4a", "b_converted.m4a"}, {"a.mov", "a.m4a"}}},
        {{"a.mov", "b.m4a", "c.mov"},
         {},
         false,
         {{"a.mov", "a.m4a"}, {"b.m4a", "b_converted.m4a"}, {"c.mov", "c.m4a"}}},
        {{"a.mov", "b.m4a"}, withOutput("", "out"), false, {{"a.mov", "out/a.m4a"}, {"b.m4a", "out/b.m4a"}}},
        // A dialog selection is never read as "video target.m4a".
        {{"a.mov", "b.m4a"}, {}, true, {{"a.mov", "a.m4a"}, {"b.m4a", "b_converted.m4a"}}},
        {{"a.mov"}, withOutput("x.m4a", "/elsewhere"), false, {{"a.mov", "x.m4a"}}},
        {{"a.mov"}, withOutput("a.mov"), false, {{"a.mov", "a_converted.mov"}}},
        {{"a.mov"}, withOutput("./A.MOV"), false, {{"a.mov", "./A_converted.MOV"}}},
        {{"  \"a.mov\"\t"}, {}, false, {{"a.mov", "a.m4a"}}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries));
        RecordingReporter reporter;
        Plan p = plannedJobs(c.entries, c.opts, "192k", c.fromDialog, reporter);
        EXPECT_EQ(jobsOf(p), c.expected);
        EXPECT_EQ(p.failures, 0);
        EXPECT_EQ(reporter.take(), Said{});
        for (const Job& job : p.jobs) EXPECT_EQ(job.bitrate, "192k");
    }
}

// The derived name A.m4a differs from the source only in case. Where the file system ignores case
// that is the same file, so writing it would destroy the input.
TEST(PlanJobs, SameNameIgnoresLetterCase) {
    ScratchWork work;
    work.dir.file("A.M4A");
    Plan p = plannedJobs({"A.M4A"}, {}, "128k", false);
    EXPECT_EQ(jobsOf(p), (std::vector<Planned>{{"A.M4A", "A_converted.m4a"}}));
}

// The missing file and the folder each cost one failure and get the same line, which makes 2. The
// blank entries, including a bare pair of quotes, are skipped without a line or a failure.
TEST(PlanJobs, MissingFoldersAndBlanksAreReportedInOrder) {
    ScratchWork work;
    work.dir.file("a.mov");
    work.dir.file("c.mov");
    work.dir.dir("folder.mov");
    RecordingReporter reporter;
    Plan p = plannedJobs({"a.mov", "missing.mov", "  ", "\"\"", "folder.mov", "c.mov"}, {}, "128k", false, reporter);
    EXPECT_EQ(jobsOf(p), (std::vector<Planned>{{"a.mov", "a.m4a"}, {"c.mov", "c.m4a"}}));
    EXPECT_EQ(p.failures, 2);
    EXPECT_EQ(reporter.take(), (Said{missingLine("missing.mov"), missingLine("folder.mov")}));
}

// Nothing to do is not an error here: without -o, a list of blanks gives an empty plan rather than
// a refusal.
TEST(PlanJobs, OnlyBlankEntriesPlanNothingSilently) {
    ScratchWork work;
    RecordingReporter reporter;
    Plan p = plannedJobs({"   ", "\"\"", "\t\"\" "}, {}, "128k", false, reporter);
    EXPECT_TRUE(p.jobs.empty());
    EXPECT_EQ(p.failures, 0);
    EXPECT_EQ(reporter.take(), Said{});
}

TEST(PlanJobs, UnreadableInputSaysSo) {
    ScratchWork work;
    std::string path = work.dir.file("locked.mov");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Other users need to pass through the folder to see the file, which matters when the check
    // below runs as nobody.
    ASSERT_EQ(chmod(work.dir.path.c_str(), 0755), 0);
    // Gives a bool rather than using expectations, because it may run in the child process of an
    // exit test, where only the exit code reaches the parent.
    auto refusedAsMissing = [] {
        RecordingReporter reporter;
        Plan p = plannedJobs({"locked.mov"}, {}, "128k", false, reporter);
        return p.jobs.empty() && p.failures == 1 &&
               reporter.take() == Said{said(Tone::error, "错误: 没有权限读取: locked.mov")};
    };
    // An ordinary user can check right here. For root, the exit test gives up its rights in a
    // child process, so the test runner keeps its own. The group changes first, since after setuid
    // the process may no longer change it. Exit codes 2 and 3 mean the setup failed, 1 a wrong
    // plan.
    if (geteuid() != 0) {
        EXPECT_TRUE(refusedAsMissing());
        return;
    }
    // Root reads every file, so the planning runs as nobody; the file must
    // still be visible to it, or this would only prove a missing file missing.
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(2);
            if (!fileStat("locked.mov")) std::_Exit(3);
            std::_Exit(refusedAsMissing() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PlanJobs, NoJobWritesOverABatchFile) {
    ScratchWork work;
    // clip_2.m4a lies on disk in all the cases but is an entry in only one. Numbering avoids names
    // used by the batch, not whatever files exist, so clip.mp4 may still be given clip_2.m4a.
    for (const char* name : {"a.m4a", "a.mov", "clip.mov", "clip.mp4", "clip.mkv", "clip_2.m4a", "b.mov"}) {
        work.dir.file(name);
    }
    // Has to be a real folder, as the system passes through it when it looks up ./out/../clip.mp4.
    work.dir.dir("out");
    struct ClashCase {
        std::vector<std::string> entries;
        Options opts;
        std::vector<Planned> expected;
    };
    // A job whose own source has the wanted name gets _converted; one that meets another source or
    // an earlier output gets the first free number from 2 up. With clip.mov, clip.mp4 and
    // clip_2.m4a, the first takes clip.m4a, clip_2.m4a is a source, and so clip.mp4 goes to
    // clip_3.m4a.
    const std::vector<ClashCase> cases = {
        {{"a.m4a", "a.mov"}, {}, {{"a.m4a", "a_converted.m4a"}, {"a.mov", "a_2.m4a"}}},
        // "video target.m4a" converts into the target the user named.
        {{"a.mov", "a.m4a"}, {}, {{"a.mov", "a.m4a"}}},
        {{"a.mov", "a.m4a", "b.mov"}, {}, {{"a.mov", "a_2.m4a"}, {"a.m4a", "a_converted.m4a"}, {"b.mov", "b.m4a"}}},
        {{"clip.mov", "clip.mp4"}, {}, {{"clip.mov", "clip.m4a"}, {"clip.mp4", "clip_2.m4a"}}},
        {{"clip.mov", "clip.mp4", "clip.mkv"},
         {},
         {{"clip.mov", "clip.m4a"}, {"clip.mp4", "clip_2.m4a"}, {"clip.mkv", "clip_3.m4a"}}},
        // The first free number skips a name that is itself a source.
        {{"clip.mov", "clip.mp4", "clip_2.m4a"},
         {},
         {{"clip.mov", "clip.m4a"}, {"clip.mp4", "clip_3.m4a"}, {"clip_2.m4a", "clip_2_converted.m4a"}}},
        {{"clip.mov", "clip.mp4"},
         withOutput("", "out"),
         {{"clip.mov", "out/clip.m4a"}, {"clip.mp4", "out/clip_2.m4a"}}},
        // Different spellings of one folder still clash.
        {{"clip.mov", "./out/../clip.mp4"}, {}, {{"clip.mov", "clip.m4a"}, {"./out/../clip.mp4", "clip_2.m4a"}}},
        {{"b.mov", "a.mov"}, {}, {{"b.mov", "b.m4a"}, {"a.mov", "a.m4a"}}},
    };
    for (const ClashCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries));
        Plan p = plannedJobs(c.entries, c.opts, "128k", false);
        EXPECT_EQ(jobsOf(p), c.expected);
    }
}

// Comparing names is not enough here: soft.m4a and hard.m4a look like free outputs, yet writing to
// either would overwrite a.mov itself.
TEST(PlanJobs, LinksToTheInputAreTheSameFile) {
    ScratchWork work;
    std::string source = work.dir.file("a.mov");
    ASSERT_EQ(symlink(source.c_str(), (work.dir / "soft.m4a").c_str()), 0);
    ASSERT_EQ(link(source.c_str(), (work.dir / "hard.m4a").c_str()), 0);
    Plan soft = plannedJobs({"a.mov"}, withOutput("soft.m4a"), "128k", false);
    EXPECT_EQ(jobsOf(soft), (std::vector<Planned>{{"a.mov", "soft_converted.m4a"}}));
    // Read as "video target.m4a", but the target is the input under another name, so it is moved
    // aside like an equal path.
    Plan hard = plannedJobs({"a.mov", "hard.m4a"}, {}, "128k", false);
    EXPECT_EQ(jobsOf(hard), (std::vector<Planned>{{"a.mov", "hard_converted.m4a"}}));
    // hard.m4a is a.mov: one file, converted once.
    Plan both = plannedJobs({"hard.m4a", "a.mov"}, {}, "128k", false);
    EXPECT_EQ(jobsOf(both), (std::vector<Planned>{{"hard.m4a", "hard_converted.m4a"}}));
}

TEST(PlanJobs, EachFileOnceAtThePlaceOfTheFirst) {
    ScratchWork work;
    std::string a = work.dir.file("a.mov");
    std::string b = work.dir.file("b.mov");
    for (const char* name : {"c.mov", "x.mov", "y.mov"}) work.dir.file(name);
    work.dir.dir("sub");
    ASSERT_EQ(symlink(a.c_str(), (work.dir / "sub/soft.mov").c_str()), 0);
    ASSERT_EQ(link(a.c_str(), (work.dir / "hard.mov").c_str()), 0);
    // c.m4a is another name of the source b.mov; y.m4a of the older x.m4a.
    ASSERT_EQ(link(b.c_str(), (work.dir / "c.m4a").c_str()), 0);
    // Neither x.m4a nor y.m4a is a source. They clash only because both lead to one file, so the
    // job that comes first gets its name and the other a number.
    std::string older = work.dir.file("x.m4a", "older result");
    ASSERT_EQ(symlink(older.c_str(), (work.dir / "y.m4a").c_str()), 0);
    struct LinkCase {
        std::vector<std::string> entries;
        std::vector<Planned> expected;
        int dropped;
    };
    auto dropped = [](int n) {
        return said(Tone::notice, "[提示] 去掉了 " + std::to_string(n) + " 个重复的输入：同一个文件只转换一次。");
    };
    // The first row has five entries, of which three repeat a.mov in other spellings, so 3 are
    // dropped and two jobs remain. In the row with c.mov and b.mov no input repeats, but c.m4a is
    // b.mov under another name, so c.mov must go to c_2.m4a.
    const std::vector<LinkCase> cases = {
        {{"a.mov", "b.mov", "a.mov", "./a.mov", a}, {{"a.mov", "a.m4a"}, {"b.mov", "b.m4a"}}, 3},
        // A link, soft or hard, is the file it leads to.
        {{"sub/soft.mov", "a.mov", "hard.mov"}, {{"sub/soft.mov", "sub/soft.m4a"}}, 2},
        {{"hard.mov", "sub/soft.mov"}, {{"hard.mov", "hard.m4a"}}, 1},
        {{"c.mov", "b.mov"}, {{"c.mov", "c_2.m4a"}, {"b.mov", "b.m4a"}}, 0},
        {{"x.mov", "y.mov"}, {{"x.mov", "x.m4a"}, {"y.mov", "y_2.m4a"}}, 0},
        {{"y.mov", "x.mov"}, {{"y.mov", "y.m4a"}, {"x.mov", "x_2.m4a"}}, 0},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries));
        RecordingReporter reporter;
        Plan p = plannedJobs(c.entries, {}, "128k", false, reporter);
        EXPECT_EQ(jobsOf(p), c.expected);
        EXPECT_EQ(p.failures, 0);
        // The notice appears only when something was dropped; numbered outputs are not announced.
        EXPECT_EQ(reporter.take(), c.dropped > 0 ? Said{dropped(c.dropped)} : Said{});
    }
}

TEST(PlanJobs, OutputFolderRefusedAndEmptyInputSettled) {
    ScratchWork work;
    work.dir.file("a.mov");
    work.dir.file("empty.mov", "");
    work.dir.dir("od");
    // od is an existing folder, with and without the slash; new/ does not exist, so there the
    // trailing slash alone marks it as a folder.
    for (const std::string& target : {std::string("od"), std::string("od/"), std::string("new/")}) {
        SCOPED_TRACE(target);
        RecordingReporter reporter;
        auto p = planJobs({"a.mov"}, withOutput(target), "128k", false, reporter);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), ExitCode::refused);
        EXPECT_EQ(reporter.take(), Said{said(Tone::error, "错误: -o 要指定一个输出文件，不能是文件夹: " + target)});
    }
    // An empty file keeps its place as a job that carries its refusal, and planning does not count
    // it as a failure.
    Plan p = plannedJobs({"empty.mov", "a.mov"}, {}, "128k", false);
    ASSERT_EQ(p.jobs.size(), 2u);
    EXPECT_EQ(p.jobs[0].refusal, std::optional<std::string>("源文件是空的（0 字节）"));
    EXPECT_FALSE(p.jobs[1].refusal);
    EXPECT_EQ(p.failures, 0);
}

TEST(PlanJobs, FolderInputsNameTheirFilesBelowTheFolder) {
    ScratchWork work;
    work.dir.file("show/S1/e1.mp4");
    work.dir.file("show/S2/e1.mp4");
    work.dir.file("e1.mp4");
    // The last list runs parallel to the entries: each item is the path below the folder input it
    // came from, or empty for a file named directly. S1/e1.mp4 thus goes to out/S1/e1.m4a, and
    // three files with one name need no numbers.
    Plan p = plannedJobs({"show/S1/e1.mp4", "show/S2/e1.mp4", "e1.mp4"}, withOutput("", "out"), "128k", false,
                         {"S1/e1.mp4", "S2/e1.mp4", ""});
    EXPECT_EQ(jobsOf(p),
              (std::vector<Planned>{
                  {"show/S1/e1.mp4", "out/S1/e1.m4a"}, {"show/S2/e1.mp4", "out/S2/e1.m4a"}, {"e1.mp4", "out/e1.m4a"}}));
    EXPECT_EQ(p.jobs[0].shownName(), "S1/e1.mp4");
    EXPECT_EQ(p.jobs[2].shownName(), "e1.mp4");
}

TEST(PlanJobs, SeveralFolderInputsKeepTheirTreesApartUnderTheOutdir) {
    ScratchWork work;
    work.dir.file("甄嬛传/S1/第1集.mp4");
    work.dir.file("琅琊榜/S1/第1集.mp4");
    // Both folders hold S1/第1集.mp4, so the path below the folder alone would clash. With several
    // folder inputs the folder's own name is kept in front, in the output path and in the shown
    // name alike.
    ExpandedInputs found = expandFolders({"甄嬛传", "琅琊榜"});
    Plan p = plannedJobs(found.entries, withOutput("", "out"), "128k", false, found.below);
    EXPECT_EQ(jobsOf(p), (std::vector<Planned>{{"甄嬛传/S1/第1集.mp4", "out/甄嬛传/S1/第1集.m4a"},
                                               {"琅琊榜/S1/第1集.mp4", "out/琅琊榜/S1/第1集.m4a"}}));
    ASSERT_EQ(p.jobs.size(), 2u);
    EXPECT_EQ(p.jobs[0].shownName(), "甄嬛传/S1/第1集.mp4");
    EXPECT_EQ(p.jobs[1].shownName(), "琅琊榜/S1/第1集.mp4");
}

TEST(PlanJobs, AJobKnowsWhetherTheUserNamedItsOutput) {
    ScratchWork work;
    work.dir.file("歌.mp4");
    work.dir.file("曲.mp4");
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        Options opts;
        bool named;
    };
    // Only -o and the target form count as named by the user; a name derived from the input does
    // not, even if the user chose the folder with -d.
    const std::vector<Case> cases = {
        {"-o", {"歌.mp4"}, withOutput("晴天.m4a"), true},
        {"video target.m4a", {"歌.mp4", "晴天.m4a"}, {}, true},
        {"derived", {"歌.mp4"}, {}, false},
        {"-d", {"歌.mp4", "曲.mp4"}, withOutput("", "out"), false},
    };
    for (const Case& c : cases) {
        Plan p = plannedJobs(c.entries, c.opts, "128k", false);
        // An empty plan would let the loop below pass without checking anything.
        ASSERT_FALSE(p.jobs.empty()) << c.what;
        for (const Job& job : p.jobs) EXPECT_EQ(job.outputNamed, c.named) << c.what;
    }
}

TEST(PlanJobs, OneInputPerDeviceIsKeptForTheDiskQuestion) {
    ScratchWork work;
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) work.dir.file(name);
    Plan p = plannedJobs({"a.mov", "b.mov", "missing.mov", "c.mov"}, {}, "128k", false);
    // The three files that exist share the scratch folder's device, so the first one stands for
    // them all. The missing file adds no sample.
    EXPECT_EQ(p.deviceSamples, std::vector<std::string>{"a.mov"});
}

// Paths match if their absolute, cleaned forms are equal without regard to case, or if they lead
// to the same file. The first way works for files that do not exist, as never/made.mov shows; the
// second is what finds soft and hard links.
TEST(SamePath, ComparesAbsoluteCleanedPathsAndFiles) {
    ScratchWork work;
    std::string a = work.dir.file("a.mov");
    std::string b = work.dir.file("b.mov");
    work.dir.dir("sub");
    ASSERT_EQ(symlink(a.c_str(), (work.dir / "sub/link.mov").c_str()), 0);
    ASSERT_EQ(link(a.c_str(), (work.dir / "hard.mov").c_str()), 0);
    EXPECT_TRUE(samePath("a.mov", a));
    EXPECT_TRUE(samePath("./sub/../a.mov", "a.mov"));
    EXPECT_TRUE(samePath("A.MOV", "a.mov"));
    EXPECT_TRUE(samePath("never/made.mov", "never//./MADE.mov"));
    EXPECT_TRUE(samePath("sub/link.mov", "a.mov"));
    EXPECT_TRUE(samePath("hard.mov", a));
    EXPECT_FALSE(samePath("a.mov", "b.mov"));
    EXPECT_FALSE(samePath(a, b));
    EXPECT_FALSE(samePath("sub/a.mov", "a.mov"));
}

}  // namespace
