#include "convert/music_tags.h"

#include <map>

#include "base/paths.h"
#include "base/text.h"

namespace {

// The folder's own name, also for "." and other names that hold none.
std::string folderName(const std::string& folder, const std::string& currentDir) {
    std::string name = baseName(folder);
    if (!name.empty() && name != "." && name != "..") return name;
    auto absolute = absolutePath(folder, currentDir);
    return absolute ? baseName(*absolute) : name;
}

bool missing(const std::string& tag) { return trimSpace(tag).empty(); }

}  // namespace

void numberFolderTracks(std::vector<Job>& jobs, const std::string& currentDir) {
    std::map<std::string, int> counts;
    for (const Job& job : jobs) {
        if (!job.label.empty()) ++counts[dirName(job.input)];
    }
    std::map<std::string, int> placed;
    for (Job& job : jobs) {
        if (job.label.empty()) continue;
        const std::string folder = dirName(job.input);
        job.folderAlbum = folderName(folder, currentDir);
        job.folderTrack = std::to_string(++placed[folder]) + "/" + std::to_string(counts[folder]);
    }
}

MusicTags musicTags(const Job& job, const ChapterListing& source) {
    MusicTags tags;
    if (missing(source.title)) {
        tags.emplace_back("title", fileStem(job.input));
    }
    if (!job.folderAlbum.empty() && missing(source.album)) tags.emplace_back("album", job.folderAlbum);
    if (!job.folderTrack.empty() && missing(source.track)) tags.emplace_back("track", job.folderTrack);
    return tags;
}
