/*
 * Chooses the file each input of a batch is converted into, so that no output lands on an input or
 * on an earlier output. outputNames first records every input as taken, then goes through them in
 * order: it gets a candidate name, changes it when it is the input itself, numbers it while it is
 * taken, and records the result for the inputs after it. Names are compared by a case-folded key
 * and by file identity, because either alone misses clashes. The naming loop asks the disk only
 * through the look-up it is given, and the last overload supplies the real one.
 */
#include "convert/output_names.h"

#include <set>
#include <unordered_set>

#include "base/text.h"

namespace {

// A name looked at once: its key and, when it exists, its identity.
struct Candidate {
    std::string name;
    std::string key;
    // Absent when nothing was found under the name, so such a candidate can clash only by its key.
    std::optional<FileIdentity> identity;
    bool isFolder = false;
};

// The names and files of the batch that no output may take.
struct TakenNames {
    std::unordered_set<std::string> keys;
    std::set<FileIdentity> files;

    void add(const std::string& key, const std::optional<FileIdentity>& identity) {
        keys.insert(key);
        if (identity) files.insert(*identity);
    }
    // A folder can never be written over by a file either.
    bool holds(const Candidate& c) const {
        // The key catches an output that an earlier job has yet to create; the identity catches an
        // existing file reached by another spelling or a link.
        return c.isFolder || keys.contains(c.key) || (c.identity && files.contains(*c.identity));
    }
};

class Namer {
public:
    Namer(std::string_view currentDir, const IdentityLookup& lookup) : currentDir_(currentDir), lookup_(lookup) {}

    Candidate examine(std::string name) const {
        std::string key = pathKey(name, currentDir_);
        ExistingName found = lookup_(name);
        // The key and the look-up need the name, so it is moved only here, after both.
        return {std::move(name), std::move(key), found.identity, found.isFolder};
    }

private:
    std::string_view currentDir_;
    // Held by reference, so the look-up must outlive the Namer.
    const IdentityLookup& lookup_;
};

}  // namespace

bool isM4AName(std::string_view path, PathStyle style) { return equalFold(extension(trimSpace(path), style), ".m4a"); }

std::optional<std::string> otherAudioExtension(std::string_view path, PathStyle style) {
    const std::string ext = extension(trimSpace(path), style);
    for (std::string_view other :
         {".mp3", ".aac", ".wav", ".flac", ".ogg", ".oga", ".opus", ".wma", ".ac3", ".amr", ".ape", ".aif", ".aiff"}) {
        if (equalFold(ext, other)) return ext;
    }
    return std::nullopt;
}

std::string deriveOutput(std::string_view input, std::string_view outdir, PathStyle style) {
    const std::string name = fileStem(input, style) + ".m4a";
    if (!outdir.empty()) return joinPath(outdir, name, style);
    return joinPath(dirName(input, style), name, style);
}

std::string withConvertedSuffix(std::string_view output, PathStyle style) {
    const std::string ext = extension(output, style);
    std::string named(output.substr(0, output.size() - ext.size()));
    return named + "_converted" + ext;
}

std::string withNumberSuffix(std::string_view output, int n, PathStyle style) {
    const std::string ext = extension(output, style);
    std::string named(output.substr(0, output.size() - ext.size()));
    return named + "_" + std::to_string(n) + ext;
}

TargetForm targetFormOf(const std::vector<std::string>& entries, std::string_view output, std::string_view outdir,
                        bool fromDialog) {
    if (!output.empty()) {
        if (entries.size() != 1) return {true, std::nullopt, 0};
        return {false, std::string(output), 1};
    }
    // Two .m4a entries remain two inputs: the second is taken as a target only when the first is
    // not .m4a itself.
    if (!fromDialog && entries.size() == 2 && outdir.empty() && isM4AName(entries[1]) && !isM4AName(entries[0])) {
        return {false, entries[1], 1};
    }
    return {false, std::nullopt, entries.size()};
}

std::string pathKey(std::string_view path, std::string_view currentDir) {
    // The prefixes "a" and "t" keep a path that could not be made absolute from ever equalling one
    // that could.
    if (std::optional<std::string> absolute = absolutePath(path, currentDir)) return "a" + foldCase(*absolute);
    return "t" + foldCase(path);
}

bool namesFolder(std::string_view path, PathStyle style) {
    // A closing separator settles it without the disk, so a folder that does not exist yet counts
    // too.
    if (!path.empty() && isSeparator(path.back(), style)) return true;
    auto info = fileStat(std::string(path));
    return info && info->isDir;
}

bool samePath(std::string_view a, std::string_view b) {
    const std::string current = currentDir().value_or("");
    return pathKey(a, current) == pathKey(b, current) || sameExistingFile(std::string(a), std::string(b));
}

std::vector<std::string> outputNames(const std::vector<SourceFile>& inputs, const TargetForm& form,
                                     std::string_view outdir, std::string_view currentDir,
                                     const IdentityLookup& lookup) {
    const Namer names(currentDir, lookup);
    TakenNames taken;
    std::vector<std::string> inputKeys;
    inputKeys.reserve(inputs.size());
    // All inputs are taken before any output is chosen. With a.mkv and a.m4a, the first derives
    // a.m4a, finds it is the second input and becomes a_2.m4a; the second is its own output and
    // becomes a_converted.m4a.
    for (const SourceFile& input : inputs) {
        inputKeys.push_back(pathKey(input.path, currentDir));
        taken.add(inputKeys.back(), input.identity);
    }

    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const SourceFile& input = inputs[i];
        // -d keeps the folders below a folder input.
        const std::string folder =
            outdir.empty() || input.below.empty() ? std::string(outdir) : joinPath(outdir, dirName(input.below));
        Candidate output = names.examine(form.fixedOutput ? *form.fixedOutput : deriveOutput(input.path, folder));
        // Both identities must be known; two absent ones do not count as equal.
        const bool isItsInput =
            output.key == inputKeys[i] || (output.identity && input.identity && *output.identity == *input.identity);
        // Done before the test below, since the input itself is among the taken names and would
        // otherwise lead to "_2".
        if (isItsInput) output = names.examine(withConvertedSuffix(output.name));
        // A source of this batch would be destroyed before it is read, and an
        // earlier job's result replaced.
        if (taken.holds(output)) {
            const std::string first = output.name;
            // Each number is put on the first name, giving x_2, x_3 and not x_2_3.
            for (int n = 2; taken.holds(output); ++n) output = names.examine(withNumberSuffix(first, n));
        }
        taken.add(output.key, output.identity);
        outputs.push_back(std::move(output.name));
    }
    return outputs;
}

std::vector<std::string> outputNames(const std::vector<SourceFile>& inputs, const TargetForm& form,
                                     std::string_view outdir, std::string_view currentDir) {
    const IdentityLookup fromFileSystem = [](const std::string& path) -> ExistingName {
        // A failed look-up counts as a name not on disk; the key comparison still guards it.
        std::expected<IdentifiedFile, std::string> found = identifyFile(path);
        if (!found) return {};
        return {found->identity, found->isDir};
    };
    return outputNames(inputs, form, outdir, currentDir, fromFileSystem);
}
