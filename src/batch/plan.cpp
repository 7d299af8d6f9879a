#include "batch/plan.h"

#include <optional>
#include <set>
#include <unordered_set>

#include "base/formatting.h"
#include "base/paths.h"
#include "base/text.h"
#include "convert/output_names.h"
#include "ffmpeg/diagnose.h"
#include "system/fs.h"
#include "system/temporary_name.h"

namespace {

enum class InputProblem { none, missing, unreadable };

struct LookedUp {
    InputProblem problem = InputProblem::none;
    SourceFile source;
    bool empty = false;  // a regular file of 0 bytes
};

// A folder and a missing file are refused; so is one that exists but cannot
// be opened. A usable one comes with its identity when the system tells it.
LookedUp lookUpInput(const std::string& path) {
    LookedUp found;
    found.source.path = path;
    std::expected<FileInfo, std::string> info = fileStat(path);
    if (!info || info->isDir) {
        found.problem = InputProblem::missing;
        return found;
    }
    if (info->isRegular) {
        std::expected<FileHandle, std::string> file = openForReading(path);
        if (!file) {
            found.problem = InputProblem::unreadable;
            return found;
        }
        if (auto identity = fileIdentityOf(*file)) found.source.identity = *identity;
        found.empty = info->size == 0;
        return found;
    }
    // Opening a pipe or device could block, so only regular files are opened.
    if (auto identity = fileIdentityOf(path)) found.source.identity = *identity;
    return found;
}

std::vector<std::string> oneInputPerDevice(const std::vector<SourceFile>& inputs) {
    std::vector<std::string> samples;
    std::set<std::uint64_t> devices;
    for (const SourceFile& input : inputs) {
        if (!input.identity) {
            samples.push_back(input.path);
        } else if (devices.insert(input.identity->device).second) {
            samples.push_back(input.path);
        }
    }
    return samples;
}

// The files already taken into the batch, by identity, or by path where the
// system gave none.
struct SeenInputs {
    std::set<FileIdentity> files;
    std::unordered_set<std::string> keys;
    std::string currentDir = ::currentDir().value_or("");

    // False when the input is one already taken.
    bool add(const SourceFile& input) {
        if (input.identity) return files.insert(*input.identity).second;
        return keys.insert(pathKey(input.path, currentDir)).second;
    }
};

void reportUnusable(const std::string& input, InputProblem problem, Reporter& reporter) {
    if (problem == InputProblem::unreadable) {
        reporter.line(Tone::error, "错误: 没有权限读取: " + input);
        return;
    }
    reporter.line(Tone::error, "错误: 文件不存在: " + input);
    // "a.mp4 -b 192k": the option was taken for a file name.
    if (looksLikeOption(input))
        reporter.line(Tone::notice, "[提示] 选项要写在所有文件名前面，例如: sorbelitune -b 192k a.mp4");
}

}  // namespace

std::expected<Plan, ExitCode> planJobs(const std::vector<std::string>& entries, const Options& opts,
                                       const std::string& bitrate, bool fromDialog, Reporter& reporter,
                                       const std::vector<std::string>& foundBelow) {
    Plan result;
    const TargetForm form = targetFormOf(entries, opts.output, opts.outdir, fromDialog);
    if (form.refused) {
        reporter.line(Tone::error, "错误: -o 只能用于单个输入文件");
        return std::unexpected(ExitCode::refused);
    }
    if (form.fixedOutput && !opts.output.empty() && namesFolder(*form.fixedOutput)) {
        reporter.line(Tone::error, "错误: -o 要指定一个输出文件，不能是文件夹: " + *form.fixedOutput);
        return std::unexpected(ExitCode::refused);
    }

    std::vector<SourceFile> inputs;
    std::vector<bool> empty;
    inputs.reserve(form.inputCount);
    SeenInputs seen;
    int repeated = 0;
    for (std::size_t i = 0; i < form.inputCount; ++i) {
        std::string input = cleanEntry(entries[i]);
        if (input.empty()) continue;
        LookedUp found = lookUpInput(input);
        if (found.problem != InputProblem::none) {
            reportUnusable(input, found.problem, reporter);
            ++result.failures;
            continue;
        }
        if (!seen.add(found.source)) {
            ++repeated;
            continue;
        }
        if (i < foundBelow.size()) found.source.below = foundBelow[i];
        inputs.push_back(std::move(found.source));
        empty.push_back(found.empty);
    }
    if (repeated > 0) {
        reporter.line(Tone::notice, formatText("[提示] 去掉了 %d 个重复的输入：同一个文件只转换一次。", repeated));
    }

    std::vector<std::string> outputs = outputNames(inputs, form, opts.outdir, currentDir().value_or(""));
    result.jobs.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        Job job{inputs[i].path, std::move(outputs[i]), bitrate};
        job.label = inputs[i].below;
        job.outputNamed = form.fixedOutput.has_value();
        // FFmpeg would call it damaged; the user should hear what it is.
        if (empty[i]) job.refusal = "源文件是空的（0 字节）";
        // No file system would take the name: said before FFmpeg runs.
        if (nameLength(baseName(job.output)) > longestName) job.refusal = outputOwnNameTooLong;
        result.jobs.push_back(std::move(job));
    }
    result.deviceSamples = oneInputPerDevice(inputs);
    return result;
}
