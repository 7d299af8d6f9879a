/*
 * Turns the entries of a batch into jobs in two passes. The first cleans and checks the inputs and
 * counts the unusable ones; the second chooses an output for each input that is left. The passes
 * must stay apart, because an output is compared with all the inputs, later ones included, as well
 * as with the outputs already planned.
 */
#include "plan.h"

#include <optional>

#include "console.h"
#include "fs.h"
#include "paths.h"
#include "text.h"

namespace {

// Falls back to comparing the texts when either path cannot be made absolute. Ignoring case may
// take two files for one on a system that tells them apart; in planning that costs only another
// output name.
bool samePathIn(std::string_view a, std::string_view b, const std::string& current) {
    std::optional<std::string> absoluteA = absolutePath(a, current);
    std::optional<std::string> absoluteB = absolutePath(b, current);
    bool equal = (absoluteA && absoluteB) ? equalFold(*absoluteA, *absoluteB) : equalFold(a, b);
    return equal || sameExistingFile(std::string(a), std::string(b));
}

// A folder, a missing file and one that cannot be read are all refused.
bool usableInput(const std::string& path) {
    std::expected<fileInfo, std::string> info = fileStat(path);
    if (!info || info->isDir) return false;
    // Opening a pipe or device could block, so only regular files are opened.
    if (info->isRegular) return openForReading(path).has_value();
    return true;
}

// "video target.m4a": one conversion into a named target.
bool isTwoArgumentForm(const std::vector<std::string>& entries, const options& opts) {
    // With "a.m4a b.m4a" both are inputs, since the first already has the target's extension.
    return entries.size() == 2 && opts.outdir.empty() && isM4AName(entries[1]) && !isM4AName(entries[0]);
}

bool clashes(const std::string& output, const std::vector<std::string>& inputs, const std::vector<Job>& earlier,
             const std::string& current) {
    for (const std::string& input : inputs) {
        if (samePathIn(output, input, current)) return true;
    }
    for (const Job& job : earlier) {
        if (samePathIn(output, job.Output, current)) return true;
    }
    return false;
}

// A target that is also a source of this batch would destroy that source
// before it is read, and one that an earlier job wrote would replace its result.
std::string firstFreeName(const std::string& output, const std::vector<std::string>& inputs,
                          const std::vector<Job>& earlier, const std::string& current) {
    if (!clashes(output, inputs, earlier, current)) return output;
    const std::string ext = extension(output);
    const std::string named = output.substr(0, output.size() - ext.size());
    for (int n = 2;; ++n) {
        std::string candidate = named + "_" + std::to_string(n) + ext;
        if (!clashes(candidate, inputs, earlier, current)) return candidate;
    }
}

}  // namespace

std::string cleanEntry(std::string_view entry) {
    // Blanks go first so that the outer quotes can be reached; blanks inside the quotes stay.
    std::string_view text = trimSpace(entry);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

bool samePath(std::string_view a, std::string_view b) {
    return samePathIn(a, b, currentDir().value_or(""));
}

plan planJobs(const std::vector<std::string>& entries, const options& opts, const std::string& bitrate,
              bool fromDialog) {
    plan result;
    std::optional<std::string> fixedOutput;
    std::size_t toPlan = entries.size();
    if (!opts.output.empty()) {
        if (entries.size() != 1) {
            sayColor(colorRed, "错误: -o 只能用于单个输入文件");
            result.exitCode = 2;
            return result;
        }
        fixedOutput = opts.output;
    } else if (!fromDialog && isTwoArgumentForm(entries, opts)) {
        fixedOutput = entries[1];
        // The second entry is the target, so it is not checked as an input.
        toPlan = 1;
    }

    std::vector<std::string> inputs;
    inputs.reserve(toPlan);
    for (std::size_t i = 0; i < toPlan; ++i) {
        std::string input = cleanEntry(entries[i]);
        // A blank entry gives neither a job nor a failure.
        if (input.empty()) continue;
        if (!usableInput(input)) {
            sayColor(colorRed, "错误: 文件不存在: %s", input.c_str());
            // "a.mp4 -b 192k": the option was taken for a file name.
            if (input.starts_with('-')) sayColor(colorYellow, "[提示] 选项要写在所有文件名前面，例如: sorbelitune -b 192k a.mp4");
            ++result.failures;
            continue;
        }
        inputs.push_back(std::move(input));
    }

    // Read once, so that all comparisons in the batch use the same base.
    const std::string current = currentDir().value_or("");
    result.jobs.reserve(inputs.size());
    for (const std::string& input : inputs) {
        std::string output = fixedOutput ? *fixedOutput : deriveOutput(input, opts.outdir);
        // A source that derives its own name, such as "a.m4a", gets "a_converted.m4a" here; the
        // next step alone would make it "a_2.m4a", as inputs count as taken.
        if (samePathIn(input, output, current)) output = withConvertedSuffix(output);
        // With one outdir, "x/a.mp4" and "y/a.mov" both derive "a.m4a", so the second becomes
        // "a_2.m4a".
        output = firstFreeName(output, inputs, result.jobs, current);
        result.jobs.push_back(Job{input, std::move(output), bitrate});
    }
    return result;
}
