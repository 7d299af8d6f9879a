// What -split knows of a source before its run: its sound tracks, its
// chapters and the file each chapter becomes, read by one look at the input
// before the batch starts, so that the names are known to the existing-outputs
// question and to the "->" line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/chapters.h"
#include "ffmpeg/ffmpeg_streams.h"

struct ChapterFile {
    Piece piece;
    std::string output;    // its final name
    std::string titleTag;  // the chapter's title, or "<name> <NN>"
};

struct SplitSource {
    std::optional<std::string> lookError;  // FFmpeg could not read the input, or not start
    bool lookNotStarted = false;           // FFmpeg itself could not be started
    std::vector<std::string> lookTail;     // the look's last lines, for its failure
    std::vector<AudioTrack> tracks;
    std::vector<VideoStream> videos;  // a picture of its own among them, for -music
    std::size_t chaptersListed = 0;   // chapters FFmpeg listed, usable or not
    std::vector<ChapterFile> files;   // one per chapter; empty: the source is converted whole
    std::string album;                // the source's title, else its file name without extension
};
