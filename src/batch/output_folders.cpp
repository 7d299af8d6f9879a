/*
 * Makes and tries the folders a batch writes into before its jobs run. makeOutdir deals with the
 * -d folder alone and gives an exit code when it fails. prepareOutputFolders goes through the jobs
 * instead, and a bad folder costs only the jobs that write there. It takes the preparing step as a
 * parameter, with prepareFolder as the default.
 */
#include "batch/output_folders.h"

#include <map>

#include "base/formatting.h"
#include "base/paths.h"
#include "convert/output_names.h"
#include "system/error_text.h"
#include "system/fs.h"

namespace {

const char* const refusedJob = "无法写入输出目录 %s，这个文件没有转换";
const char* const cannotMakeFolder = "错误: 无法创建输出目录 %s: %s";

}  // namespace

FolderCheck prepareFolder(const std::string& folder) {
    auto info = fileStat(folder);
    if (!info || !info->isDir) {
        if (auto made = createDirs(folder); !made) {
            return {FolderProblem::cannotMake, failureReason(made.error(), opMakeFolder, folder)};
        }
    }
    // Reached by a folder just made as well as by one that existed. The reason stays empty,
    // because the message for this problem does not use it.
    if (!dirWritable(folder)) return {FolderProblem::notWritable, {}};
    return {};
}

int prepareOutputFolders(std::vector<Job>& jobs, Reporter& reporter, const FolderPreparer& prepare) {
    const std::string current = currentDir().value_or("");
    std::map<std::string, bool> ready;  // by path key: whether the folder can take outputs
    int failed = 0;
    for (Job& job : jobs) {
        // These jobs write nothing, so no folder is made or tried on their account.
        if (job.skip || job.refusal) continue;
        const std::string folder = dirName(job.output);
        const std::string key = pathKey(folder, current);
        auto known = ready.find(key);
        // The result is remembered, good or bad. Three jobs into one bad folder cause one prepare
        // call, one error and one more in failed, yet all three are refused.
        if (known == ready.end()) {
            const FolderCheck check = prepare(folder);
            if (check.problem == FolderProblem::cannotMake) {
                reporter.line(Tone::error, formatText(cannotMakeFolder, folder.c_str(), check.reason.c_str()));
            } else if (check.problem == FolderProblem::notWritable) {
                reporter.line(Tone::error, formatText("错误: 输出目录不能写入: %s，请用 -d 指定一个可以写入的文件夹",
                                                      folder.c_str()));
            }
            if (check.problem != FolderProblem::none) ++failed;
            // known still equals ready.end() at this point and must be moved to the new entry
            // before it is read below.
            known = ready.emplace(key, check.problem == FolderProblem::none).first;
        }
        if (!known->second) job.refusal = formatText(refusedJob, folder.c_str());
    }
    return failed;
}

std::expected<void, ExitCode> makeOutdir(const Options& opts, Reporter& reporter) {
    if (opts.outdir.empty() || !opts.output.empty()) return {};
    // A file in the folder's place gets its own message; a path that does not exist passes on to
    // createDirs.
    if (auto info = fileStat(opts.outdir); info && !info->isDir) {
        reporter.line(Tone::error, "错误: 输出目录不是文件夹: " + opts.outdir);
        return std::unexpected(ExitCode::failure);
    }
    if (auto made = createDirs(opts.outdir); !made) {
        const std::string reason = failureReason(made.error(), opMakeFolder, opts.outdir);
        reporter.line(Tone::error, formatText(cannotMakeFolder, opts.outdir.c_str(), reason.c_str()));
        return std::unexpected(ExitCode::failure);
    }
    return {};
}
