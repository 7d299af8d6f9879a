#include "batch/existing_outputs.h"

#include "batch/split_convert.h"
#include "system/fs.h"

namespace {

// The job's files that exist; a split source's files count together.
std::vector<std::string> existingOutputs(const Job& job) {
    std::vector<std::string> found;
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

void settleExistingOutputs(std::vector<Job>& jobs, ExistingOutputs rule,
                           const std::function<bool(const std::vector<std::string>&)>& ask) {
    if (rule == ExistingOutputs::replace) return;
    std::vector<bool> exists;
    exists.reserve(jobs.size());
    std::vector<std::string> existing;
    for (const Job& job : jobs) {
        std::vector<std::string> found = existingOutputs(job);
        exists.push_back(!found.empty());
        existing.insert(existing.end(), found.begin(), found.end());
    }
    if (existing.empty()) return;
    if (rule == ExistingOutputs::ask && ask(existing)) return;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (exists[i]) jobs[i].skip = true;
    }
}
