#include "batch/existing_outputs.h"

#include "system/fs.h"

namespace {

bool outputExists(const Job& job) {
    if (job.skip || job.refusal) return false;
    auto info = fileStat(job.output);
    return info && !info->isDir;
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
        exists.push_back(outputExists(job));
        if (exists.back()) existing.push_back(job.output);
    }
    if (existing.empty()) return;
    if (rule == ExistingOutputs::ask && ask(existing)) return;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (exists[i]) jobs[i].skip = true;
    }
}
