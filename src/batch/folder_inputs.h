// Folders among the inputs: each stands for the video files inside it and its
// subfolders, in the order Explorer shows names.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct ExpandedInputs {
    std::vector<std::string> entries;  // the entries, folders replaced by their videos
    // For each entry, its path below the folder given, headed by that folder's
    // own name when several folders gave videos ("甄嬛传/S1/第1集.mp4"), so that
    // their trees stay apart; empty when named.
    std::vector<std::string> below;
    std::vector<std::string> emptyFolders;  // folders given that hold no video
    std::vector<std::string> unreadable;    // why a folder could not be read, one text each
};

// Each entry that names a folder (once cleaned as planning cleans it) is
// replaced by the videos in it: first its own, then those of each subfolder,
// each level in name order. A folder reached twice (through a link) is
// listed once. Every other entry stays exactly as given.
ExpandedInputs expandFolders(const std::vector<std::string>& entries);

// The extensions of the names taken for videos: in a folder given, and in
// the file-open dialog's filter.
inline constexpr std::array<std::string_view, 15> videoExtensions = {".mov", ".mp4",  ".mkv", ".avi",  ".wmv",
                                                                     ".flv", ".webm", ".m4v", ".3gp",  ".ts",
                                                                     ".mpg", ".mpeg", ".mts", ".m2ts", ".rmvb"};

// Whether the name's extension is one of videoExtensions, in any case.
bool isVideoName(std::string_view name);

// Explorer's name order: letters without regard to case, runs of digits by
// their value ("第2集" before "第10集").
bool naturalLess(std::string_view a, std::string_view b);
