// The chapters of an input as FFmpeg lists them on its standard error when it
// opens the input, and the pieces a source is cut into by them:
//   Input #0, matroska,webm, from 'a.mkv':
//     Metadata:
//       title           : Live
//     Duration: 00:20:00.02, start: 0.000000, bitrate: 79 kb/s
//     Chapters:
//       Chapter #0:0: start 0.000000, end 185.500000
//         Metadata:
//           title           : 开场
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Chapter {
    std::chrono::nanoseconds start{0};
    std::chrono::nanoseconds end{0};
    std::string title;  // empty when the chapter has none
};

// Follows FFmpeg's listing of input 0, one raw line at a time (its
// indentation tells the input's own tags from a chapter's or a stream's).
struct ChapterListing {
    std::vector<Chapter> chapters;  // in the order listed
    std::string title;              // the input's own title tag; empty when none
    std::string album;              // the same for its album tag
    std::string track;              // and its track number tag
    std::chrono::nanoseconds start{0};
    std::chrono::nanoseconds duration{0};  // 0 when unknown

    void line(std::string_view raw);

private:
    enum class Section { before, input, inputTags, chapters, chapterTags, streams, after };
    Section section_ = Section::before;
    void inputLine(std::string_view trimmed);
    void inputTag(std::string_view trimmed);
    void chapterLine(std::string_view trimmed);
};

// The chapters listed, those that start where an earlier one starts counted
// once.
std::size_t distinctChapters(const ChapterListing& listing);

// One output file of a split: the part of the track from `from` to `to`
// (to the end when absent), in the conversion's own time line, which starts
// at the input's start.
struct Piece {
    std::chrono::nanoseconds from{0};
    std::optional<std::chrono::nanoseconds> to;
    std::string title;  // the chapter's, empty when none
};

// The pieces the listed chapters cut the track into: each chapter runs from
// its start to the next one's, the first from the very start and the last to
// the end, so that the pieces played in turn give back the whole track.
// Chapters that start where an earlier one starts (FFmpeg lists some MP4
// chapters twice), end before they start, or start past the end are left out.
// Fewer than two chapters give no pieces: the source is converted whole.
std::vector<Piece> piecesOf(const ChapterListing& listing);
