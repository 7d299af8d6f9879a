#include "ffmpeg/ffmpeg_stderr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/formatting.h"
#include "base/text.h"

namespace {

// FFmpeg's words when it could not complete the output; FFmpeg 5 still
// exits with 0 after them.
constexpr std::string_view unfinishedOutputPhrases[] = {
    "Error writing trailer",
    "Error closing file",
};

// FFmpeg's words for an input that was cut short or damaged on the way.
constexpr std::string_view endedEarlyPhrases[] = {
    "File ended prematurely",
    "partial file",
    "Packet corrupt",
    "corrupt input packet",
    "Invalid data found when processing input",
};

// "0:1" from "Stream #0:1(eng): Audio: ..." or "Stream #0:1 -> #0:0 (...)".
std::string streamId(std::string_view line) {
    constexpr std::string_view prefix = "Stream #";
    if (!line.starts_with(prefix)) return {};
    line.remove_prefix(prefix.size());
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::size_t end = colon + 1;
    while (end < line.size() && isASCIIDigit(line[end])) ++end;
    return std::string(line.substr(0, end));
}

// "5.1(side)" from "Stream #0:1: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s":
// the field after the sample rate; empty when there is none.
std::string layoutOf(std::string_view line) {
    constexpr std::string_view rate = " Hz, ";
    const std::size_t at = line.find(rate);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + rate.size());
    return std::string(trimSpace(rest.substr(0, rest.find(','))));
}

// \s of the patterns: space, tab, CR, LF, form feed.
bool isPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The matchers below walk one candidate position at a time. Their classes
// never overlap where one quantifier meets the next, so a greedy walk without
// backtracking finds exactly what the regular expressions find.

std::size_t skipSpaces(std::string_view s, std::size_t i) {
    while (i < s.size() && isPatternSpace(s[i])) ++i;
    return i;
}

std::size_t skipDigits(std::string_view s, std::size_t i) {
    while (i < s.size() && isASCIIDigit(s[i])) ++i;
    return i;
}

// (\d+):(\d+):(\d+(?:\.\d+)?) from i; the hours may take a leading minus.
std::optional<HmsGroups> matchClock(std::string_view s, std::size_t i, bool signedHours) {
    std::size_t hStart = i;
    if (signedHours && i < s.size() && s[i] == '-') ++i;
    std::size_t hDigits = i;
    i = skipDigits(s, i);
    if (i == hDigits || i >= s.size() || s[i] != ':') return std::nullopt;
    std::string_view h = s.substr(hStart, i - hStart);

    std::size_t mStart = ++i;
    i = skipDigits(s, i);
    if (i == mStart || i >= s.size() || s[i] != ':') return std::nullopt;
    std::string_view m = s.substr(mStart, i - mStart);

    std::size_t sStart = ++i;
    i = skipDigits(s, i);
    if (i == sStart) return std::nullopt;
    if (i + 1 < s.size() && s[i] == '.' && isASCIIDigit(s[i + 1])) i = skipDigits(s, i + 1);
    return HmsGroups{h, m, s.substr(sStart, i - sStart)};
}

std::optional<HmsGroups> matchClockAfter(std::string_view line, std::string_view literal, bool signedHours) {
    for (std::size_t at = line.find(literal); at != std::string_view::npos; at = line.find(literal, at + 1)) {
        std::size_t i = skipSpaces(line, at + literal.size());
        if (auto groups = matchClock(line, i, signedHours)) return groups;
    }
    return std::nullopt;
}

// A whole decimal integer: an optional sign and digits, nothing else, within
// 64 bits.
std::optional<std::int64_t> parseInt(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int64_t>::max();
    if (!negative) {
        if (magnitude > maxPositive) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive + 1) return std::nullopt;
    return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
}

// A decimal number: an optional sign, digits with an
// optional fraction and exponent, or inf/infinity/nan; out of range fails.
std::optional<double> parseFloat(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

void noteLine(InputNotes& notes, std::string_view line) {
    if (line.starts_with("Input #")) {
        notes.inInputSection = true;
    } else if (line.starts_with("Output #") || line.starts_with("Stream mapping:")) {
        notes.inInputSection = false;
        notes.inOutputSection = notes.inOutputSection || line.starts_with("Output #");
    } else if (line.starts_with("Stream #")) {
        if (notes.inInputSection && line.contains(": Audio:")) {
            notes.audioStreams.push_back(streamId(line));
            notes.audioLayouts.push_back(layoutOf(line));
        } else if (line.contains(" -> #")) {
            if (notes.mappedAudio.empty()) notes.mappedAudio = streamId(line);
        } else if (notes.inOutputSection && line.contains(": Audio:") && notes.outputLayout.empty()) {
            notes.outputLayout = layoutOf(line);
        }
    }
    if (!notes.outputUnfinished) {
        notes.outputUnfinished = std::any_of(std::begin(unfinishedOutputPhrases), std::end(unfinishedOutputPhrases),
                                             [line](std::string_view phrase) { return line.starts_with(phrase); });
        if (notes.outputUnfinished) notes.unfinishedLine = std::string(line);
    }
    if (!notes.endedEarly) {
        notes.endedEarly = std::any_of(std::begin(endedEarlyPhrases), std::end(endedEarlyPhrases),
                                       [line](std::string_view phrase) { return line.contains(phrase); });
    }
}

SplitResult splitFFmpegLines(std::string_view data, bool atEnd) {
    // Look through growing windows so that a CR-only stream does not make
    // every call scan the whole buffer for an LF.
    std::size_t from = 0;
    std::size_t window = 256;
    while (from < data.size()) {
        std::size_t length = std::min(window, data.size() - from);
        const char* part = data.data() + from;
        const char* lf = static_cast<const char*>(std::memchr(part, '\n', length));
        std::size_t limit = lf ? static_cast<std::size_t>(lf - part) : length;
        const char* cr = static_cast<const char*>(std::memchr(part, '\r', limit));
        if (const char* found = cr ? cr : lf) {
            std::size_t i = static_cast<std::size_t>(found - data.data());
            return {i + 1, data.substr(0, i)};
        }
        from += length;
        window *= 2;
    }
    if (atEnd && !data.empty()) return {data.size(), data};
    return {0, std::nullopt};
}

std::chrono::nanoseconds hms(std::string_view h, std::string_view m, std::string_view s) {
    h = trimSpace(h);
    m = trimSpace(m);
    s = trimSpace(s);
    // A minus sign makes the value negative even on zero: FFmpeg writes
    // "time=-00:00:00.04" before the first frame.
    auto negative = [](std::string_view text) { return !text.empty() && text[0] == '-'; };
    if (negative(h) || negative(m) || negative(s)) return std::chrono::nanoseconds{0};
    auto hours = parseInt(h);
    auto minutes = parseInt(m);
    auto seconds = parseFloat(s);
    if (!hours || !minutes || !seconds || !(*seconds >= 0)) {
        return std::chrono::nanoseconds{0};
    }
    std::int64_t hourPart = 0, minutePart = 0, total = 0;
    double secondNanos = std::trunc(*seconds * 1e9);
    // 2^63 is the first double that no longer fits.
    if (!(secondNanos < 9223372036854775808.0)) return std::chrono::nanoseconds{0};
    if (__builtin_mul_overflow(*hours, std::int64_t{3'600'000'000'000}, &hourPart) ||
        __builtin_mul_overflow(*minutes, std::int64_t{60'000'000'000}, &minutePart) ||
        __builtin_add_overflow(hourPart, minutePart, &total) ||
        __builtin_add_overflow(total, static_cast<std::int64_t>(secondNanos), &total)) {
        return std::chrono::nanoseconds{0};
    }
    return std::chrono::nanoseconds{total};
}

std::optional<HmsGroups> matchDuration(std::string_view line) {
    // A metadata value ("comment : Duration: 10:00:00") is indented by its
    // key; FFmpeg's own length line starts with the word.
    constexpr std::string_view literal = "Duration:";
    std::size_t at = skipSpaces(line, 0);
    if (line.substr(at, literal.size()) != literal) return std::nullopt;
    return matchClock(line, skipSpaces(line, at + literal.size()), false);
}

std::optional<HmsGroups> matchTime(std::string_view line) { return matchClockAfter(line, "time=", true); }

std::optional<std::string_view> matchSpeed(std::string_view line) {
    constexpr std::string_view literal = "speed=";
    for (std::size_t at = line.find(literal); at != std::string_view::npos; at = line.find(literal, at + 1)) {
        std::size_t start = skipSpaces(line, at + literal.size());
        std::size_t i = start;
        while (i < line.size() && (isASCIIDigit(line[i]) || line[i] == '.')) ++i;
        if (i > start && i < line.size() && line[i] == 'x') return line.substr(start, i + 1 - start);
    }
    return std::nullopt;
}

std::optional<std::string> readSpeed(std::string_view line) {
    if (auto plain = matchSpeed(line)) return std::string(*plain);
    constexpr std::string_view literal = "speed=";
    for (std::size_t at = line.find(literal); at != std::string_view::npos; at = line.find(literal, at + 1)) {
        const std::size_t start = skipSpaces(line, at + literal.size());
        const std::size_t x = line.find('x', start);
        if (x == std::string_view::npos) continue;
        const std::string_view number = line.substr(start, x - start);
        // Digits first: no sign, so never a speed of "-0x".
        if (number.empty() || !isASCIIDigit(number.front())) continue;
        double value = 0;
        auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc() || end != number.data() + number.size() || !(value >= 0 && value < 1e12)) continue;
        return formatText("%.0fx", value);
    }
    return std::nullopt;
}

void StderrFollower::line(std::string_view raw) {
    std::string_view text = trimSpace(raw);
    if (text.empty()) return;
    if (auto length = matchDuration(text)) {
        total = hms(length->h, length->m, length->s);
        notes.total = total;
        return;
    }
    if (auto position = matchTime(text)) {
        std::chrono::nanoseconds current = hms(position->h, position->m, position->s);
        if (auto latest = readSpeed(text)) speed = std::move(*latest);
        if (onProgress && *onProgress) (*onProgress)(Progress{total, current, speed});
        notes.reached = current;
        return;
    }
    noteLine(notes, text);
    if (verbose) {
        std::string shown;
        shown.reserve(text.size() + 5);
        shown.append("    ").append(text).append("\n");
        if (echo && *echo) (*echo)(shown);
    }
    if (tail.size() < tailLines) {
        tail.emplace_back(text);
    } else {
        // Reuse the oldest line's storage for the newest.
        std::rotate(tail.begin(), tail.begin() + 1, tail.end());
        tail.back().assign(text.data(), text.size());
    }
}
