#include "convert/music_tags.h"

#include <array>
#include <map>

#include "base/paths.h"
#include "base/text.h"
#include "convert/output_names.h"

namespace {

bool missing(const std::string& tag) { return trimSpace(tag).empty(); }

// Takes the first of the texts the view begins with, if any.
template <std::size_t N>
bool takeOneOf(std::string_view& text, const std::array<std::string_view, N>& choices) {
    for (std::string_view choice : choices) {
        if (text.starts_with(choice)) {
            text.remove_prefix(choice.size());
            return true;
        }
    }
    return false;
}

// Any number of what may stand between a word and its number.
void skipSeparators(std::string_view& text) {
    static constexpr std::array<std::string_view, 5> separators = {" ", ".", "_", "-", "\u3000"};
    while (takeOneOf(text, separators)) {
    }
}

// One or more of the choices.
template <std::size_t N>
bool takeRun(std::string_view& text, const std::array<std::string_view, N>& choices) {
    bool taken = false;
    while (takeOneOf(text, choices)) taken = true;
    return taken;
}

constexpr std::array<std::string_view, 20> digits = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
                                                     "０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
constexpr std::array<std::string_view, 16> hanNumerals = {"零", "〇", "一", "二", "两", "兩", "三", "四",
                                                          "五", "六", "七", "八", "九", "十", "百", "千"};
constexpr std::array<std::string_view, 5> romanNumerals = {"i", "v", "x", "l", "c"};

// "第2季", "第 二 部": the ordinal before a word for a season, part, volume or disc.
bool namesOrdinalPart(std::string_view text) {
    static constexpr std::array<std::string_view, 1> ordinal = {"第"};
    static constexpr std::array<std::string_view, 14> parts = {"季", "部", "辑", "輯", "卷", "册", "冊",
                                                               "碟", "盘", "盤", "张", "張", "期", "篇"};
    if (!takeOneOf(text, ordinal)) return false;
    skipSeparators(text);
    if (!takeRun(text, digits) && !takeRun(text, hanNumerals)) return false;
    skipSeparators(text);
    if (!takeOneOf(text, parts)) return false;
    skipSeparators(text);
    return text.empty();
}

// "season 2", "s01", "cd1", "vol.iii" (already lower-cased).
bool namesNumberedPart(std::string_view text) {
    // Longest first, so that "season" is never read as "s" and "eason".
    static constexpr std::array<std::string_view, 14> words = {"temporada", "staffel", "season", "series", "saison",
                                                               "volume",    "book",    "disc",   "disk",   "part",
                                                               "vol",       "dvd",     "cd",     "pt"};
    static constexpr std::array<std::string_view, 1> season = {"s"};
    std::string_view rest = text;
    const bool word = takeOneOf(rest, words);
    if (!word && !takeOneOf(rest, season)) return false;
    // Roman numerals only after a word of three letters or more: "SI" or
    // "CDX" may be a name.
    const bool romanAllowed = word && text.size() - rest.size() >= 3;
    skipSeparators(rest);
    const bool number = takeRun(rest, digits) || (romanAllowed && takeRun(rest, romanNumerals));
    skipSeparators(rest);
    return number && rest.empty();
}

// The path's last element, empty for the root.
std::string ownName(const std::string& path) {
    std::string name = baseName(path);
    if (name.size() == 1 && isSeparator(name[0])) return {};
    return name;
}

}  // namespace

bool namesOnlyAPart(std::string_view name) {
    const std::string text = toLowerASCII(trimSpace(name));
    return namesOrdinalPart(text) || namesNumberedPart(text);
}

std::string folderName(const std::string& folder, const std::string& currentDir) {
    std::string name = ownName(folder);
    if (name != "." && name != "..") return name;
    auto absolute = absolutePath(folder, currentDir);
    return absolute ? ownName(*absolute) : name;
}

std::string albumName(const std::string& folder, const std::string& currentDir) {
    const std::string path = absolutePath(folder, currentDir).value_or(folder);
    const std::string name = folderName(path, currentDir);
    if (!namesOnlyAPart(name)) return name;
    const std::string parent = dirName(path);
    if (parent == path || folderName(parent, currentDir).empty()) return name;
    return albumName(parent, currentDir) + " " + name;
}

void numberFolderTracks(std::vector<Job>& jobs, const std::string& currentDir) {
    struct Folder {
        int files = 0;
        bool foundInput = false;  // one of its files came from a folder input
        int placed = 0;
    };
    std::map<std::string, Folder> folders;  // by the folder's path key
    std::vector<std::string> keys;
    keys.reserve(jobs.size());
    for (const Job& job : jobs) {
        Folder& folder = folders[keys.emplace_back(pathKey(dirName(job.input), currentDir))];
        ++folder.files;
        folder.foundInput = folder.foundInput || !job.label.empty();
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Folder& folder = folders[keys[i]];
        if (folder.files < 2 && !folder.foundInput) continue;
        jobs[i].folderAlbum = albumName(dirName(jobs[i].input), currentDir);
        jobs[i].folderTrack = std::to_string(++folder.placed) + "/" + std::to_string(folder.files);
    }
}

MusicTags musicTags(const Job& job, const ChapterListing& source) {
    MusicTags tags;
    if (missing(source.title)) {
        tags.emplace_back("title", fileStem(job.outputNamed ? job.output : job.input));
    }
    if (!job.folderAlbum.empty() && missing(source.album)) tags.emplace_back("album", job.folderAlbum);
    if (!job.folderTrack.empty() && missing(source.track)) tags.emplace_back("track", job.folderTrack);
    return tags;
}
