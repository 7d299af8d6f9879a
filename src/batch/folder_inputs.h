// Folders among the inputs: each stands for the video files inside it and its
// subfolders, in the order Explorer shows names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ExpandedInputs {
    std::vector<std::string> entries;       // the entries, folders replaced by their videos
    std::vector<std::string> below;         // for each entry, its path below the folder given; empty when named
    std::vector<std::string> emptyFolders;  // folders given that hold no video
    std::vector<std::string> unreadable;    // why a folder could not be read, one text each
};

// Each entry that names a folder (once cleaned as planning cleans it) is
// replaced by the videos in it: first its own, then those of each subfolder,
// each level in name order. A folder reached twice (through a link) is
// listed once. Every other entry stays exactly as given.
ExpandedInputs expandFolders(const std::vector<std::string>& entries);

// Whether the name's extension is one of the file-open dialog's video filter.
bool isVideoName(std::string_view name);

// Explorer's name order: letters without regard to case, runs of digits by
// their value ("第2集" before "第10集").
bool naturalLess(std::string_view a, std::string_view b);
