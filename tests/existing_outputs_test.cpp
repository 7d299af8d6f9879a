#include "batch/existing_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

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
        jobs[4].refusal = "refused before";
        return jobs;
    };
    std::vector<std::vector<std::string>> questions;
    auto answer = [&](bool yes) {
        return [&questions, yes](const std::vector<std::string>& existing) {
            questions.push_back(existing);
            return yes;
        };
    };
    auto skipped = [](const std::vector<Job>& jobs) {
        std::vector<bool> marks;
        for (const Job& job : jobs) marks.push_back(job.skip);
        return marks;
    };
    const std::vector<bool> none(5, false), existing = {true, false, true, false, false};

    std::vector<Job> jobs = plan();
    settleExistingOutputs(jobs, ExistingOutputs::ask, answer(false));
    EXPECT_EQ(skipped(jobs), existing);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], (std::vector<std::string>{dir / "old.m4a", dir / "older.m4a"}));

    jobs = plan();
    settleExistingOutputs(jobs, ExistingOutputs::ask, answer(true));
    EXPECT_EQ(skipped(jobs), none);

    questions.clear();
    jobs = plan();
    settleExistingOutputs(jobs, ExistingOutputs::skip, answer(true));
    EXPECT_EQ(skipped(jobs), existing);
    jobs = plan();
    settleExistingOutputs(jobs, ExistingOutputs::replace, answer(false));
    EXPECT_EQ(skipped(jobs), none);
    // Nothing to ask about: no question.
    jobs = {{"b.mov", dir / "new.m4a", "128k"}};
    settleExistingOutputs(jobs, ExistingOutputs::ask, answer(false));
    EXPECT_TRUE(questions.empty());
}

}  // namespace
