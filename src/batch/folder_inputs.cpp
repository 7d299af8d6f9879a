#include "batch/folder_inputs.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "convert/music_tags.h"
#include "convert/output_names.h"
#include "system/fs.h"

namespace {

std::string_view withoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// Negative, zero or positive as a sorts before, with or after b.
int compareNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isASCIIDigit(a[i]) && isASCIIDigit(b[j])) {
            const std::size_t startA = i, startB = j;
            while (i < a.size() && isASCIIDigit(a[i])) ++i;
            while (j < b.size() && isASCIIDigit(b[j])) ++j;
            std::string_view numberA = withoutLeadingZeros(a.substr(startA, i - startA));
            std::string_view numberB = withoutLeadingZeros(b.substr(startB, j - startB));
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size() ? -1 : 1;
            if (int order = numberA.compare(numberB); order != 0) return order;
            continue;
        }
        // Bytes of UTF-8 compare in the order of the characters they encode.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool isFolder(const std::string& path) {
    auto info = fileStat(path);
    return info && info->isDir;
}

struct FolderWalk {
    std::set<FileIdentity> seen;
    std::vector<std::string> videos;
    std::vector<std::string> below;  // each video's path below the folder given
    std::vector<std::string> unreadable;
};

// relative: the folder's own path below the folder given ("" for that one).
void collectVideos(const std::string& folder, const std::string& relative, FolderWalk& walk) {
    // A link back to a folder already listed would never end.
    if (auto identity = fileIdentityOf(folder); identity && !walk.seen.insert(*identity).second) return;
    auto names = listDir(folder);
    if (!names) {
        walk.unreadable.push_back(names.error());
        return;
    }
    std::sort(names->begin(), names->end(), naturalLess);
    std::vector<std::string> subfolders;
    for (const std::string& name : *names) {
        std::string path = joinPath(folder, name);
        auto info = fileStat(path);
        if (!info) continue;  // a link that leads nowhere
        if (info->isDir) {
            subfolders.push_back(name);
        } else if (isVideoName(name)) {
            walk.videos.push_back(std::move(path));
            walk.below.push_back(relative.empty() ? name : joinPath(relative, name));
        }
    }
    for (const std::string& name : subfolders) {
        collectVideos(joinPath(folder, name), relative.empty() ? name : joinPath(relative, name), walk);
    }
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
    if (int order = compareNatural(foldCase(a), foldCase(b)); order != 0) return order < 0;
    return a < b;  // "01" and "1", "A" and "a": still one fixed order
}

bool isVideoName(std::string_view name) {
    const std::string ext = extension(name);
    return !ext.empty() &&
           std::ranges::any_of(videoExtensions, [&](std::string_view video) { return equalFold(video, ext); });
}

ExpandedInputs expandFolders(const std::vector<std::string>& entries) {
    ExpandedInputs result;
    const std::string current = currentDir().value_or("");
    std::vector<std::string> heads;  // for each entry, the name of the folder it was found in
    std::set<FileIdentity> identities;
    std::set<std::string> keys;  // of folders whose identity the system did not tell
    for (const std::string& entry : entries) {
        const std::string path = cleanEntry(entry);
        if (path.empty() || !isFolder(path)) {
            result.entries.push_back(entry);
            result.below.emplace_back();
            heads.emplace_back();
            continue;
        }
        FolderWalk walk;
        collectVideos(path, "", walk);
        if (walk.videos.empty() && walk.unreadable.empty()) result.emptyFolders.push_back(path);
        if (!walk.videos.empty()) {
            if (auto identity = fileIdentityOf(path)) {
                identities.insert(*identity);
            } else {
                keys.insert(pathKey(path, current));
            }
        }
        for (std::string& why : walk.unreadable) result.unreadable.push_back(std::move(why));
        for (std::string& video : walk.videos) result.entries.push_back(std::move(video));
        for (std::string& below : walk.below) result.below.push_back(std::move(below));
        heads.resize(result.below.size(), folderName(path, current));
    }
    // One folder's tree stays as it is; several are kept apart by their names.
    if (identities.size() + keys.size() > 1) {
        for (std::size_t i = 0; i < result.below.size(); ++i) {
            if (!heads[i].empty()) result.below[i] = joinPath(heads[i], result.below[i]);
        }
    }
    return result;
}
