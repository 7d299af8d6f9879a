// The tags -music gives an output where its source has none: the title from
// the file's name, and for a file found in a folder input the folder's name
// as the album and its place among that folder's files as the track number.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ffmpeg/chapters.h"
#include "convert/job.h"

// Numbers the jobs found in folder inputs (a non-empty label): for each
// folder, its files in the batch's order become "1/n" ... "n/n", and the
// folder's own name is their album. Jobs named directly are left as they are.
void numberFolderTracks(std::vector<Job>& jobs, const std::string& currentDir);

// The "name=value" pairs the job's run sets, given the source's own tags:
// only those the source lacks, in the order title, album, track.
MusicTags musicTags(const Job& job, const ChapterListing& source);
