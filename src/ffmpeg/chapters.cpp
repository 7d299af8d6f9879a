/*
 * Reads tags, times and chapters out of the text FFmpeg prints about its first input, then turns
 * the chapters into cut points. ChapterListing::line is a state machine: section_ remembers which
 * block is open, and it and the indentation decide which helper gets a line. Lines must therefore
 * arrive in the order FFmpeg prints them, since a tag takes its meaning from the heading before
 * it. piecesOf and distinctChapters only read the listing, and need it complete.
 */
#include "ffmpeg/chapters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"

namespace {

std::size_t indentOf(std::string_view raw) {
    std::size_t n = 0;
    while (n < raw.size() && raw[n] == ' ') ++n;
    return n;
}

// "12.500000" (FFmpeg's seconds) to a duration; nullopt when it does not read.
std::optional<std::chrono::nanoseconds> readSeconds(std::string_view text) {
    double seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars also reads "inf" and "nan", hence the finite test. The bound keeps the product
    // below at 1e18 or less, which fits 64 bits. Text after the number is ignored.
    if (error != std::errc() || end == text.data() || !std::isfinite(seconds) || std::fabs(seconds) > 1e9) {
        return std::nullopt;
    }
    return std::chrono::nanoseconds(static_cast<long long>(std::llround(seconds * 1e9)));
}

// The number after `label` up to the next comma or the end.
std::optional<std::chrono::nanoseconds> secondsAfter(std::string_view line, std::string_view label) {
    std::size_t at = line.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + label.size());
    // Without a comma, find gives npos and substr takes the whole rest, as for "end 185.500000".
    return readSeconds(trimSpace(rest.substr(0, rest.find(','))));
}

// "00:20:00.02" to a duration.
std::optional<std::chrono::nanoseconds> readClock(std::string_view text) {
    std::size_t first = text.find(':');
    // A missing first colon is passed on as npos, so the one test below covers both colons.
    std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    int h = 0, m = 0;
    if (std::from_chars(text.data(), text.data() + first, h).ec != std::errc()) return std::nullopt;
    if (std::from_chars(text.data() + first + 1, text.data() + second, m).ec != std::errc()) return std::nullopt;
    auto s = readSeconds(text.substr(second + 1));
    // FFmpeg writes minutes below 60; the bounds keep the sum within range.
    if (!s || h < 0 || h > 1'000'000 || m < 0 || m >= 60) return std::nullopt;
    // "00:20:00.02" gives 0 h + 20 min + 0.02 s, or 1,200,020,000,000 ns.
    return std::chrono::hours(h) + std::chrono::minutes(m) + *s;
}

// Both views point into the line given to readTag, so a value that must outlast that line has to
// be copied.
struct Tag {
    std::string_view key;
    std::string_view value;
};

// "title           : 开场" as FFmpeg aligns a tag.
std::optional<Tag> readTag(std::string_view trimmed) {
    // Only the first colon splits: "title : Part 1: Intro" keeps "Part 1: Intro" as its value.
    std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Tag{trimSpace(trimmed.substr(0, colon)), trimSpace(trimmed.substr(colon + 1))};
}

bool isTitle(std::string_view key) { return key.size() == 5 && equalFold(key, "title"); }

}  // namespace

void ChapterListing::line(std::string_view raw) {
    const std::string_view trimmed = trimSpace(raw);
    if (trimmed.empty()) return;
    if (trimmed.starts_with("Input #")) {
        // A further input, such as "Input #1,", closes the listing, so its tags and chapters do
        // not mix with those of input 0.
        section_ = trimmed.starts_with("Input #0,") ? Section::input : Section::after;
        return;
    }
    if (section_ == Section::before || section_ == Section::after) return;
    if (trimmed.starts_with("Output #") || trimmed.starts_with("Stream mapping:")) {
        section_ = Section::after;
        return;
    }
    // Measured on the raw line, because trimmed has lost its indentation.
    const std::size_t indent = indentOf(raw);
    // The input's own parts start two spaces in.
    if (indent <= 2) {
        inputLine(trimmed);
    } else if (section_ == Section::inputTags && indent == 4) {
        inputTag(trimmed);
    } else if (section_ == Section::chapters || section_ == Section::chapterTags) {
        chapterLine(trimmed);
    }
}

void ChapterListing::inputLine(std::string_view trimmed) {
    if (trimmed == "Metadata:") {
        section_ = Section::inputTags;
    } else if (trimmed.starts_with("Duration:")) {
        section_ = Section::input;
        // The 9 is the length of "Duration:". For "Duration: N/A, ..." there is no clock to read,
        // and duration keeps its 0 for unknown.
        if (auto clock = readClock(trimSpace(trimmed.substr(9, trimmed.find(',') - 9)))) duration = *clock;
        if (auto at = secondsAfter(trimmed, "start:")) start = *at;
    } else if (trimmed == "Chapters:") {
        section_ = Section::chapters;
    } else {
        // No branch of line() takes deeper lines in the streams section, so a stream's own title
        // is not mistaken for the input's or a chapter's.
        section_ = trimmed.starts_with("Stream #") ? Section::streams : Section::input;
    }
}

void ChapterListing::inputTag(std::string_view trimmed) {
    auto tag = readTag(trimmed);
    if (!tag) return;
    // The first non-empty value is kept; a repeated tag does not replace it.
    if (isTitle(tag->key) && title.empty()) title = tag->value;
    if (equalFold(tag->key, "album") && album.empty()) album = tag->value;
    if (equalFold(tag->key, "track") && track.empty()) track = tag->value;
}

void ChapterListing::chapterLine(std::string_view trimmed) {
    if (trimmed.starts_with("Chapter #")) {
        auto from = secondsAfter(trimmed, "start ");
        auto to = secondsAfter(trimmed, "end ");
        // Closes the tags of the chapter before; the new chapter's tags count only after its own
        // "Metadata:" line.
        section_ = Section::chapters;
        if (from && to) chapters.push_back({*from, *to, {}});
        return;
    }
    if (trimmed == "Metadata:") {
        section_ = Section::chapterTags;
        return;
    }
    if (section_ != Section::chapterTags || chapters.empty()) return;
    auto tag = readTag(trimmed);
    if (!tag) return;
    Chapter& last = chapters.back();
    if (isTitle(tag->key)) {
        last.title = tag->value;
    } else if (tag->key.empty() && !last.title.empty()) {
        // A title of several lines: FFmpeg continues it under an empty key.
        last.title += ' ';
        last.title += tag->value;
    }
}

std::vector<Piece> piecesOf(const ChapterListing& listing) {
    std::vector<Chapter> kept;
    for (const Chapter& chapter : listing.chapters) {
        if (chapter.end <= chapter.start) continue;
        // A duration of 0 means unknown, so nothing can be dropped for starting past the end.
        // Chapter times include the input's start time, which is taken off before comparing.
        if (listing.duration.count() > 0 && chapter.start - listing.start >= listing.duration) continue;
        kept.push_back(chapter);
    }
    // The sort must be stable: unique keeps the first of equal starts, which is then the one
    // listed first, and its title is the one used.
    std::stable_sort(kept.begin(), kept.end(), [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
    kept.erase(
        std::unique(kept.begin(), kept.end(), [](const Chapter& a, const Chapter& b) { return a.start == b.start; }),
        kept.end());
    // Counted after the filtering, so two chapters with the same start are one and give no pieces.
    if (kept.size() < 2) return {};
    std::vector<Piece> pieces;
    pieces.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        Piece piece;
        piece.title = kept[i].title;
        // The first piece keeps from at 0 and the last has no `to`, so sound before the first
        // chapter is not lost. With an input start of 5 s, chapters at 15 s and 65 s give 0 to 60
        // s and 60 s to the end. A start before the input's own is raised to 0.
        if (i > 0) piece.from = std::max(kept[i].start - listing.start, std::chrono::nanoseconds(0));
        if (i + 1 < kept.size()) piece.to = std::max(kept[i + 1].start - listing.start, std::chrono::nanoseconds(0));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::size_t distinctChapters(const ChapterListing& listing) {
    std::vector<std::chrono::nanoseconds> starts;
    for (const Chapter& chapter : listing.chapters) starts.push_back(chapter.start);
    // unique only drops neighbours, so equal starts must be brought together first: 0, 60, 0, 60
    // counts as 2.
    std::sort(starts.begin(), starts.end());
    return static_cast<std::size_t>(std::unique(starts.begin(), starts.end()) - starts.begin());
}
