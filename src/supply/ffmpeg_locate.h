// Finding an FFmpeg executable without the user's help, choosing the install
// folder for a fetched or written-out one, and writing out the payload a
// build may carry. Nothing here prints.
//
// The candidate list exists in both systems' forms so that each is tested
// everywhere: the Windows form ("ffmpeg.exe", LOCALAPPDATA, WinGet's links
// and fixed fallbacks under C:\) and the Linux form ("ffmpeg", XDG_DATA_HOME or
// ~/.local/share, no fixed fallbacks: the PATH search covers them).
#pragma once

#include "base/paths.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "ffmpeg-embedded.exe" / "ffmpeg-embedded": the written-out payload.
std::string embeddedExeName(PathStyle style = hostPathStyle);

// What the candidate list is made from; an absent or empty part leaves its
// entries out.
struct CandidateInputs {
    std::optional<std::string> exeDir;      // folder of the running executable
    std::optional<std::string> pathHit;     // what the PATH search for "ffmpeg" found
    std::optional<std::string> appDataDir;  // the per-user data folder
    PathStyle style = hostPathStyle;
};

// The ordered candidate list; duplicates stay.
std::vector<std::string> candidatePaths(const CandidateInputs& inputs);

// The list for this process: its executable, PATH and environment, asked
// afresh on every call.
std::vector<std::string> candidatePaths();

// The first candidate that is a regular file; error "没有找到 ffmpeg".
std::expected<std::string, std::string> findFFmpeg();

// The FFmpeg inside a folder that was named where the program was wanted:
// <folder>/ffmpeg, else <folder>/bin/ffmpeg (".exe" on Windows), when it is a
// regular file.
std::optional<std::string> ffmpegInFolder(const std::string& folder);

// The per-user data folder: on Windows LOCALAPPDATA when set and not empty,
// else home\AppData\Local; on Linux XDG_DATA_HOME, else home/.local/share.
// The variable's value is taken unchanged. home is asked only when needed.
std::expected<std::string, std::string> localAppDataDir(
    PathStyle style, const std::optional<std::string>& variable,
    const std::function<std::expected<std::string, std::string>()>& home);
std::expected<std::string, std::string> localAppDataDir();

// Where a fetched or written-out FFmpeg goes: the executable's folder when
// it is fit for it (see ownFolderFit), else the per-user folder, else ".".
// Not created.
std::string ffmpegInstallDir();

// <per-user data folder>/sorbelitune, searched like the executable's folder;
// nullopt when there is no per-user data folder.
std::optional<std::string> perUserInstallDir();

// Whether the executable's folder can keep FFmpeg: writable, and not a
// temporary folder that Windows made to open a zip (and will delete).
enum class OwnFolderFit { fit, unknown, notWritable, zipTemporary };
OwnFolderFit checkOwnFolder();

// The executable's folder lies in such a temporary zip folder (no probe).
bool runningFromZipTemporaryFolder();

// Whether dir lies in a folder that Windows made to open a zip: an element
// "Temp*_*.zip" (any case) whose parent is the temporary folder. sameFolder
// tells whether two paths name one folder (short and long names alike).
bool inZipTemporaryFolder(std::string_view dir, std::string_view tempDir,
                          const std::function<bool(const std::string&, const std::string&)>& sameFolder,
                          PathStyle style = hostPathStyle);

// Writes the build's payload to <install folder>/ffmpeg-embedded (mode 0755)
// through a ".part" file and a rename; an existing file of the payload's size
// is reused unread. Error "这个版本没有内置 ffmpeg" for an empty payload,
// before anything is touched.
std::expected<std::string, std::string> materializeEmbedded();

// The same with the payload and folder given.
std::expected<std::string, std::string> materializePayload(std::string_view payload, const std::string& dir);
