// The tags -music gives an output where its source has none: the title from
// the file's name (the output's, when the user named it), and for the files
// that share a folder the folder's name as the album and their place among
// its files as the track number.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/job.h"
#include "ffmpeg/chapters.h"

// The jobs that share a folder become one album: its files in the batch's
// order are "1/n" ... "n/n", and albumName of the folder is their album.
// A folder counts when a file of it was found in a folder input (a
// non-empty label) or when two or more of the batch's files lie in it, found
// or named; a file named alone in its folder is left as it is.
void numberFolderTracks(std::vector<Job>& jobs, const std::string& currentDir);

// Whether a folder's name says only which season, disc or volume it holds:
// "S1", "Season 02", "Disc.2", "CD1", "Vol. III", "第一季", "第2季", "第 3 部",
// ... (the words in any case, a space, ".", "_" or "-" or nothing before the
// number).
bool namesOnlyAPart(std::string_view name);

// The album a folder gives: its own name; for one that namesOnlyAPart, the
// album of the folder above it, a space and its name ("甄嬛传 S1").
std::string albumName(const std::string& folder, const std::string& currentDir);

// The folder's own name, also for "." and ".." (the name of the folder they
// lead to); empty for the root.
std::string folderName(const std::string& folder, const std::string& currentDir);

// The "name=value" pairs the job's run sets, given the source's own tags:
// only those the source lacks, in the order title, album, track.
MusicTags musicTags(const Job& job, const ChapterListing& source);
