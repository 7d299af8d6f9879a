/*
 * Finds which planned outputs are already on disk and marks the jobs that own them as skipped
 * unless they may be replaced. settleExistingOutputs looks at every job first, puts at most one
 * question for the whole batch, and only then changes jobs, so one answer covers all the files
 * found.
 */
#include "batch/existing_outputs.h"

#include "base/formatting.h"
#include "base/text.h"
#include "convert/split_convert.h"
#include "system/fs.h"

namespace {

// The job's files that exist; a split source's files count together.
std::vector<std::string> existingOutputs(const Job& job) {
    std::vector<std::string> found;
    // Jobs settled before this are left out, so their files neither raise the question nor count
    // in it.
    if (job.skip || job.refusal) return found;
    for (const std::string& output : plannedOutputs(job)) {
        auto info = fileStat(output);
        if (info && !info->isDir) found.push_back(output);
    }
    return found;
}

}  // namespace

ExistingOutputs existingOutputsRule(bool overwrite, bool skip, bool mayAsk) {
    if (skip) return ExistingOutputs::skip;
    if (overwrite || !mayAsk) return ExistingOutputs::replace;
    return ExistingOutputs::ask;
}

void settleExistingOutputs(std::vector<Job>& jobs, ExistingOutputs rule, Reporter& reporter) {
    if (rule == ExistingOutputs::replace) return;
    std::vector<bool> exists;
    exists.reserve(jobs.size());
    std::vector<std::string> existing;
    for (const Job& job : jobs) {
        std::vector<std::string> found = existingOutputs(job);
        // Kept by job index, since one split job can add several paths to existing: two jobs with
        // 3 and 0 files give {true, false} here but three paths there.
        exists.push_back(!found.empty());
        existing.insert(existing.end(), found.begin(), found.end());
    }
    if (existing.empty()) return;
    // Under the skip rule the && stops before the question, and the marking below runs just as
    // after a no.
    if (rule == ExistingOutputs::ask && askReplaceExisting(existing, reporter)) return;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (exists[i]) jobs[i].skip = true;
    }
}

bool answerReplaces(std::string_view answer) {
    const std::string lower = toLower(answer);
    // The answers are numbered like the download offer's.
    if (lower == "1" || lower == "１") return true;
    // "不是" holds a 是 but says no.
    if (lower == "2" || lower == "２" || lower.find("否") != std::string::npos || lower.find("不") != std::string::npos)
        return false;
    return answerMeansYes(lower, false);
}

bool askReplaceExisting(const std::vector<std::string>& existing, Reporter& reporter) {
    const int count = static_cast<int>(existing.size());
    reporter.line(Tone::notice, formatText("下列 %d 个输出文件已存在:", count));
    std::string list;
    for (std::size_t i = 0; i < existing.size() && i < existingListed; ++i) {
        if (i > 0) list += "\n";
        list += "  " + existing[i];
    }
    if (existing.size() > existingListed) {
        // With 7 files, five are named above and this line counts the other 2.
        list += formatText("\n  ……等 %d 个", count - static_cast<int>(existingListed));
    }
    reporter.line(Tone::plain, list);
    const bool replace = answerReplaces(reporter.ask("替换它们吗？[y/N] "));
    reporter.line(Tone::plain, "");
    return replace;
}
