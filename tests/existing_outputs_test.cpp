/*
 * Checks what happens to jobs whose output file is already there. The options and the console give
 * a rule, the rule is applied to the whole job list with at most one question, and the typed
 * answer decides between replacing and skipping. A RecordingReporter plays the console: it hands
 * out prepared answers and records what was said and asked, in order.
 */
#include "batch/existing_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_reporter.h"
#include "tool_runner.h"

namespace {

// Skip wins over overwrite when both are set. With neither, the user is asked if that is possible;
// otherwise the files are replaced.
TEST(ExistingOutputs, TheRuleFromTheOptionsAndTheConsole) {
    const struct {
        bool overwrite, skip, mayAsk;
        ExistingOutputs rule;
    } cases[] = {
        {false, false, true, ExistingOutputs::ask},    {false, false, false, ExistingOutputs::replace},
        {true, false, true, ExistingOutputs::replace}, {false, true, false, ExistingOutputs::skip},
        {false, true, true, ExistingOutputs::skip},    {true, true, true, ExistingOutputs::skip},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(existingOutputsRule(c.overwrite, c.skip, c.mayAsk), c.rule) << c.overwrite << c.skip << c.mayAsk;
    }
}

TEST(ExistingOutputs, OneQuestionForTheFilesThatExist) {
    ScratchDir dir;
    dir.file("old.m4a", "mine");
    dir.file("older.m4a", "mine too");
    dir.dir("folder.m4a");
    auto plan = [&] {
        std::vector<Job> jobs = {
            {"a.mov", dir / "old.m4a", "128k"},   {"b.mov", dir / "new.m4a", "128k"},
            {"c.mov", dir / "older.m4a", "128k"}, {"d.mov", dir / "folder.m4a", "128k"},
            {"e.mov", dir / "old.m4a", "128k"},
        };
        // Shares its output with the first job, which exists, but a job refused earlier must be
        // neither listed nor marked.
        jobs[4].refusal = "refused before";
        return jobs;
    };
    // The questions asked, and the reporter that answers them.
    auto answering = [](const char* typed) {
        RecordingReporter reporter;
        reporter.answers.push_back(typed);
        return reporter;
    };
    auto asked = [](RecordingReporter& reporter) {
        int questions = 0;
        // Each comparison adds 0 or 1, so this counts the recorded questions.
        for (const std::string& entry : reporter.take()) questions += entry.starts_with("ask: ");
        return questions;
    };
    auto skipped = [](const std::vector<Job>& jobs) {
        std::vector<bool> marks;
        for (const Job& job : jobs) marks.push_back(job.skip);
        return marks;
    };
    // Jobs one and three have an existing file. The second output is new, the fourth is a folder
    // and not a file, the fifth was refused.
    const std::vector<bool> none(5, false), existing = {true, false, true, false, false};

    std::vector<Job> jobs = plan();
    RecordingReporter no = answering("n");
    settleExistingOutputs(jobs, ExistingOutputs::ask, no);
    EXPECT_EQ(skipped(jobs), existing);
    EXPECT_EQ(no.take(),
              (std::vector<std::string>{said(Tone::notice, "下列 2 个输出文件已存在:"),
                                        said(Tone::plain, "  " + dir / "old.m4a" + "\n  " + dir / "older.m4a"),
                                        "ask: 替换它们吗？[y/N] ", said(Tone::plain, "")}));

    // A fresh plan, because settleExistingOutputs marks the jobs in place.
    jobs = plan();
    RecordingReporter yes = answering("y");
    settleExistingOutputs(jobs, ExistingOutputs::ask, yes);
    EXPECT_EQ(skipped(jobs), none);
    EXPECT_EQ(asked(yes), 1);

    jobs = plan();
    // Shared by the three calls that must not ask; its "y" should stay unused, which the count at
    // the end confirms.
    RecordingReporter unasked = answering("y");
    settleExistingOutputs(jobs, ExistingOutputs::skip, unasked);
    EXPECT_EQ(skipped(jobs), existing);
    jobs = plan();
    settleExistingOutputs(jobs, ExistingOutputs::replace, unasked);
    EXPECT_EQ(skipped(jobs), none);
    // Nothing to ask about: no question.
    jobs = {{"b.mov", dir / "new.m4a", "128k"}};
    settleExistingOutputs(jobs, ExistingOutputs::ask, unasked);
    EXPECT_EQ(asked(unasked), 0);
}

TEST(OverwriteQuestion, OnlyAYesReplaces) {
    // An empty answer is a no, as [y/N] promises. The full-width １ counts like 1, and 不是 is a no
    // although it contains 是.
    const struct {
        std::string typed;
        bool replaces;
    } cases[] = {
        {"", false},   {"n", false},  {"N", false},    {"no", false}, {"2", false},
        {"２", false}, {"否", false}, {"不是", false}, {"x", false},  {"y", true},
        {"Yes", true}, {"1", true},   {"１", true},    {"是", true},  {"是的", true},
    };
    for (const auto& c : cases) EXPECT_EQ(answerReplaces(c.typed), c.replaces) << c.typed;
}

// The question with `existing`, answered by `typed`: what it said and asked,
// and what it decided.
std::pair<std::vector<std::string>, bool> asked(const std::vector<std::string>& existing, const std::string& typed) {
    RecordingReporter reporter;
    reporter.answers.push_back(typed);
    // Kept in a variable first: braces are evaluated from left to right, so calling it inside the
    // return would take the record before anything was asked.
    const bool replace = askReplaceExisting(existing, reporter);
    return {reporter.take(), replace};
}

TEST(OverwriteQuestion, ListsUpToFiveAndCountsTheRest) {
    // `n` is the number of all existing files, not of those listed; the list is a single message
    // with line breaks.
    auto question = [](int n, const std::string& list) {
        return std::vector<std::string>{said(Tone::notice, "下列 " + std::to_string(n) + " 个输出文件已存在:"),
                                        said(Tone::plain, list), "ask: 替换它们吗？[y/N] ", said(Tone::plain, "")};
    };

    auto [two, replaceTwo] = asked({"/v/a.m4a", "/v/我的 歌.m4a"}, "y");
    EXPECT_EQ(two, question(2, "  /v/a.m4a\n  /v/我的 歌.m4a"));
    EXPECT_TRUE(replaceTwo);

    std::vector<std::string> seven;
    for (char c = 'a'; c <= 'g'; ++c) seven.push_back(std::string("/v/") + c + ".m4a");
    auto [listed, replaceSeven] = asked(seven, "");
    // Five of the seven paths are shown and 7 - 5 = 2 are counted in the last row.
    EXPECT_EQ(listed, question(7, "  /v/a.m4a\n  /v/b.m4a\n  /v/c.m4a\n  /v/d.m4a\n  /v/e.m4a\n  ……等 2 个"));
    EXPECT_FALSE(replaceSeven);

    // No answer at all is no yes.
    RecordingReporter silent;
    // No answer was prepared for this reporter, and the files must then be kept.
    EXPECT_FALSE(askReplaceExisting({"/v/a.m4a"}, silent));
}

}  // namespace
