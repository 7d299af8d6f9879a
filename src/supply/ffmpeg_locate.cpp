/*
 * Looks for an FFmpeg executable on disk, picks the folder where one may be installed, and writes
 * out the embedded copy. findFFmpeg walks the list from candidatePaths and takes the first that is
 * a file. materializeEmbedded takes its folder from ffmpegInstallDir, which prefers the program's
 * own folder when checkOwnFolder finds it fit, then the per-user folder, then the current one.
 * Several functions come as a pair: one works on values passed in, the other fills them from the
 * running system.
 */
#include "supply/ffmpeg_locate.h"

#include "base/names.h"
#include "base/text.h"
#include "supply/ffmpeg_embedded.h"
#include "system/fs.h"
#include "system/part_file.h"

namespace {

constexpr std::string_view toolFolderName = "sorbelitune";
// The written-out program must be runnable where run bits exist.
constexpr int createdMode = 0755;

const char* const noEmbedded = "这个版本没有内置 ffmpeg";

bool onWindows(PathStyle style) { return style == PathStyle::windows; }

// Joins every element in turn, so that each style gets its own separator.
std::string joinAll(PathStyle style, std::string_view first, std::initializer_list<std::string_view> rest) {
    std::string path(first);
    for (std::string_view element : rest) path = joinPath(path, element, style);
    return path;
}

// An empty value counts as absent, so a variable set to nothing never becomes a path.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// A name of its own keeps the written-out copy from replacing an ordinary FFmpeg in the same
// folder. candidatePaths searches for this name and materializePayload writes it, so both must
// take it from here.
std::string embeddedExeName(PathStyle style) { return onWindows(style) ? "ffmpeg-embedded.exe" : "ffmpeg-embedded"; }

// Order is priority, since findFFmpeg stops at the first hit: the program's folder, the PATH hit,
// the per-user data folder, and on Windows some fixed places. Paths are only built here, not
// checked, and an absent input drops its group.
std::vector<std::string> candidatePaths(const CandidateInputs& inputs) {
    const PathStyle style = inputs.style;
    const std::string exe(ffmpegExeName(style));
    const std::string embedded = embeddedExeName(style);
    std::vector<std::string> list;
    if (present(inputs.exeDir)) {
        const std::string& e = *inputs.exeDir;
        list.push_back(joinAll(style, e, {exe}));
        list.push_back(joinAll(style, e, {"ffmpeg", exe}));
        list.push_back(joinAll(style, e, {"ffmpeg", "bin", exe}));
        list.push_back(joinAll(style, e, {"bin", exe}));
        list.push_back(joinAll(style, e, {embedded}));
    }
    if (present(inputs.pathHit)) list.push_back(*inputs.pathHit);
    if (present(inputs.appDataDir)) {
        const std::string& l = *inputs.appDataDir;
        list.push_back(joinAll(style, l, {toolFolderName, exe}));
        list.push_back(joinAll(style, l, {toolFolderName, embedded}));
        if (onWindows(style)) list.push_back(joinAll(style, l, {"Microsoft", "WinGet", "Links", exe}));
    }
    if (onWindows(style)) {
        list.push_back("C:\\ffmpeg\\bin\\ffmpeg.exe");
        list.push_back("C:\\ffmpeg\\ffmpeg.exe");
        list.push_back("C:\\ProgramData\\chocolatey\\bin\\ffmpeg.exe");
    }
    return list;
}

namespace {

std::optional<std::string> executableDir() {
    auto exe = executablePath();
    if (!exe) return std::nullopt;
    return dirName(*exe);
}

std::optional<std::string> appDataDirOrNone() {
    auto dir = localAppDataDir();
    if (!dir || dir->empty()) return std::nullopt;
    return *dir;
}

}  // namespace

std::vector<std::string> candidatePaths() {
    return candidatePaths({executableDir(), searchPath("ffmpeg"), appDataDirOrNone(), hostPathStyle});
}

std::expected<std::string, std::string> findFFmpeg() {
    for (const std::string& candidate : candidatePaths()) {
        if (statIsFile(candidate)) return candidate;
    }
    return std::unexpected("没有找到 " + std::string(ffmpegFileName));
}

std::optional<std::string> ffmpegInFolder(const std::string& folder) {
    for (const std::string& inside :
         {joinPath(folder, ffmpegFileName), joinPath(joinPath(folder, "bin"), ffmpegFileName)}) {
        if (statIsFile(inside)) return inside;
    }
    return std::nullopt;
}

std::expected<std::string, std::string> localAppDataDir(
    PathStyle style, const std::optional<std::string>& variable,
    const std::function<std::expected<std::string, std::string>()>& home) {
    // A set variable wins, and home is then not called at all.
    if (present(variable)) return *variable;
    auto base = home();
    if (!base) return std::unexpected(base.error());
    if (onWindows(style)) return joinAll(style, *base, {"AppData", "Local"});
    return joinAll(style, *base, {".local", "share"});
}

std::expected<std::string, std::string> localAppDataDir() {
    const char* variable = onWindows(hostPathStyle) ? "LOCALAPPDATA" : "XDG_DATA_HOME";
    return localAppDataDir(hostPathStyle, getEnv(variable), [] { return homeDir(); });
}

std::string ffmpegInstallDir() {
    if (checkOwnFolder() == OwnFolderFit::fit) return *executableDir();
    if (auto perUser = perUserInstallDir()) return *perUser;
    return ".";
}

std::optional<std::string> perUserInstallDir() {
    auto appData = appDataDirOrNone();
    if (!appData) return std::nullopt;
    return joinPath(*appData, toolFolderName);
}

bool runningFromZipTemporaryFolder() {
    auto exeDir = executableDir();
    auto sameFolder = [](const std::string& a, const std::string& b) {
        // The text comparison comes first; the second test catches two spellings of one existing
        // folder.
        return equalFold(a, b) || sameExistingFile(a, b);
    };
    return exeDir && inZipTemporaryFolder(*exeDir, tempDir(), sameFolder);
}

OwnFolderFit checkOwnFolder() {
    auto exeDir = executableDir();
    if (!exeDir) return OwnFolderFit::unknown;
    // Asked before writability, because a ZIP temporary folder may well be writable and would
    // otherwise count as fit.
    if (runningFromZipTemporaryFolder()) return OwnFolderFit::zipTemporary;
    return dirWritable(*exeDir) ? OwnFolderFit::fit : OwnFolderFit::notWritable;
}

// Looks at each element of dir and not just the last, so a program deeper inside the unpacked
// folder is found too. In .../Temp/Temp1_tool.zip/bin the element temp1_tool.zip matches: it
// starts with temp, ends with .zip and has an underscore at index 5. Its parent, .../Temp, must
// then be the temporary folder.
bool inZipTemporaryFolder(std::string_view dir, std::string_view tempDir,
                          const std::function<bool(const std::string&, const std::string&)>& sameFolder,
                          PathStyle style) {
    const std::string path = cleanPath(dir, style);
    const std::string temp = cleanPath(tempDir, style);
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end], style)) ++end;
        const std::string element = toLower(std::string_view(path).substr(start, end - start));
        const std::size_t underscore = element.find('_', 4);
        const bool zipFolder = element.starts_with("temp") && element.ends_with(".zip") &&
                               underscore != std::string::npos && underscore < element.size() - 4;
        // With start at 0 the element has nothing before it that could be its parent. sameFolder
        // is asked only once the name fits.
        if (zipFolder && start > 0 && sameFolder(dirName(path.substr(0, end), style), temp)) return true;
        start = end + 1;
    }
    return false;
}

std::expected<std::string, std::string> materializePayload(std::string_view payload, const std::string& dir) {
    if (payload.empty()) return std::unexpected(std::string(noEmbedded));
    if (auto made = createDirs(dir); !made) return std::unexpected(made.error());
    const std::string target = joinPath(dir, embeddedExeName());
    if (auto info = fileStat(target); info && info->size == static_cast<std::int64_t>(payload.size())) {
        return target;
    }
    // The payload goes to a part file first, so a failed write does not leave a half-written
    // target.
    auto written =
        writeThroughPart(target, createdMode, [&](int fd) { return writeAll(fd, payload.data(), payload.size()); });
    if (!written) return std::unexpected(written.error());
    return target;
}

std::expected<std::string, std::string> materializeEmbedded() {
    const std::string_view payload = embeddedFFmpeg();
    // Tested here as well, so a build without a payload gets its error before any folder is
    // examined.
    if (payload.empty()) return std::unexpected(std::string(noEmbedded));
    return materializePayload(payload, ffmpegInstallDir());
}
