#include "batch/plan.h"

#include <optional>
#include <set>

#include "base/text.h"
#include "batch/output_names.h"
#include "screen/console.h"
#include "system/fs.h"

namespace {

// A folder, a missing file and one that cannot be read are all refused. A
// usable one comes with its identity when the system tells it.
std::optional<sourceFile> usableInput(const std::string& path) {
    std::expected<fileInfo, std::string> info = fileStat(path);
    if (!info || info->isDir) return std::nullopt;
    sourceFile source{path, std::nullopt};
    if (info->isRegular) {
        std::expected<fileHandle, std::string> file = openForReading(path);
        if (!file) return std::nullopt;
        if (auto identity = fileIdentityOf(*file)) source.identity = *identity;
        return source;
    }
    // Opening a pipe or device could block, so only regular files are opened.
    if (auto identity = fileIdentityOf(path)) source.identity = *identity;
    return source;
}

std::vector<std::string> oneInputPerDevice(const std::vector<sourceFile>& inputs) {
    std::vector<std::string> samples;
    std::set<std::uint64_t> devices;
    for (const sourceFile& input : inputs) {
        if (!input.identity) {
            samples.push_back(input.path);
        } else if (devices.insert(input.identity->device).second) {
            samples.push_back(input.path);
        }
    }
    return samples;
}

}  // namespace

plan planJobs(const std::vector<std::string>& entries, const options& opts, const std::string& bitrate,
              bool fromDialog) {
    plan result;
    const targetForm form = targetFormOf(entries, opts.output, opts.outdir, fromDialog);
    if (form.refused) {
        sayColor(colorRed, "错误: -o 只能用于单个输入文件");
        result.exitCode = 2;
        return result;
    }

    std::vector<sourceFile> inputs;
    inputs.reserve(form.inputCount);
    for (std::size_t i = 0; i < form.inputCount; ++i) {
        std::string input = cleanEntry(entries[i]);
        if (input.empty()) continue;
        std::optional<sourceFile> source = usableInput(input);
        if (!source) {
            sayColor(colorRed, "错误: 文件不存在: %s", input.c_str());
            // "a.mp4 -b 192k": the option was taken for a file name.
            if (input.starts_with('-'))
                sayColor(colorYellow, "[提示] 选项要写在所有文件名前面，例如: sorbelitune -b 192k a.mp4");
            ++result.failures;
            continue;
        }
        inputs.push_back(std::move(*source));
    }

    std::vector<std::string> outputs = outputNames(inputs, form, opts.outdir, currentDir().value_or(""));
    result.jobs.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        result.jobs.push_back(Job{inputs[i].path, std::move(outputs[i]), bitrate});
    }
    result.deviceSamples = oneInputPerDevice(inputs);
    return result;
}
