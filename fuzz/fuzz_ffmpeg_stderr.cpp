// FFmpeg's standard error: arbitrary bytes read through the line scanner with
// the FFmpeg line rule, each line followed as a run follows it (length,
// position and speed patterns, hms, the tail), and every progress report
// drawn by a progress line into an in-memory file.
//
// Input: one control byte, then the bytes FFmpeg wrote.
//   bits 0-2  how many bytes each read delivers
//   bit 3     verbose (diagnostic lines echoed)
//   bit 4     the stream ends in a read error instead of its end
//   bit 5     a largest line of 64 bytes instead of 4096
//   bits 6-7  how far the clock moves between two reports
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/formatting.h"
#include "base/line_scanner.h"
#include "base/text.h"
#include "ffmpeg/ffmpeg_stderr.h"
#include "fuzz_support.h"
#include "screen/progress_bar.h"

namespace {

using std::chrono::nanoseconds;

constexpr std::size_t readSizes[8] = {1, 3, 16, 61, 256, 1024, 4096, 65536};
constexpr std::chrono::milliseconds clockSteps[4] = {std::chrono::milliseconds(0), std::chrono::milliseconds(50),
                                                     std::chrono::milliseconds(100), std::chrono::milliseconds(150)};
// std::regex recurses per character; longer lines are checked by properties only.
constexpr std::size_t longestOracleLine = 512;

ProgressBar::Clock::time_point fakeNow;
ProgressBar::Clock::time_point readFakeClock() { return fakeNow; }

// The splitting rule, read plainly: lines end at CR or LF; an unended rest
// is a line too. The first line of at least `largest` bytes stops the scan.
struct ExpectedLines {
    std::vector<std::string_view> lines;
    bool tooLong = false;
};

ExpectedLines referenceLines(std::string_view bytes, std::size_t largest) {
    ExpectedLines r;
    while (!bytes.empty()) {
        std::size_t end = bytes.find_first_of("\r\n");
        std::string_view line = bytes.substr(0, end);
        if (line.size() >= largest) {
            r.tooLong = true;
            break;
        }
        r.lines.push_back(line);
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    }
    return r;
}

// The three patterns as the regular expressions they stand for.
const std::regex& durationPattern() {
    // Only at the start of a line: a metadata value may hold the word too.
    static const std::regex re(R"(^[ \t\r\n\f]*Duration:[ \t\r\n\f]*([0-9]+):([0-9]+):([0-9]+(?:\.[0-9]+)?))");
    return re;
}
const std::regex& timePattern() {
    static const std::regex re(R"(time=[ \t\r\n\f]*(-?[0-9]+):([0-9]+):([0-9]+(?:\.[0-9]+)?))");
    return re;
}
const std::regex& speedPattern() {
    static const std::regex re(R"(speed=[ \t\r\n\f]*([0-9.]+x))");
    return re;
}

// The literal must occur for the pattern to match; searching for it first
// spares most lines the slow regular expression.
std::optional<HmsGroups> regexClock(std::string_view line, const std::regex& re, std::string_view literal) {
    if (line.find(literal) == std::string_view::npos) return std::nullopt;
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(line.begin(), line.end(), m, re)) return std::nullopt;
    auto group = [&](int i) { return std::string_view(&*m[i].first, static_cast<std::size_t>(m[i].length())); };
    return HmsGroups{group(1), group(2), group(3)};
}

std::optional<std::string_view> regexSpeed(std::string_view line) {
    if (line.find("speed=") == std::string_view::npos) return std::nullopt;
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(line.begin(), line.end(), m, speedPattern())) return std::nullopt;
    return std::string_view(&*m[1].first, static_cast<std::size_t>(m[1].length()));
}

// The speed FFmpeg writes with an exponent from 1000x on: at each "speed=",
// after blanks, a decimal number that starts with a digit and runs up to the
// first 'x', below 1e12, written again as a whole number.
std::optional<std::string> referenceExponentSpeed(std::string_view line) {
    static const std::regex number(R"([0-9]+(\.[0-9]*)?([eE][+-]?[0-9]+)?)");
    constexpr std::string_view label = "speed=";
    for (std::size_t at = line.find(label); at != std::string_view::npos; at = line.find(label, at + 1)) {
        std::size_t start = at + label.size();
        while (start < line.size() && std::string_view(" \t\r\n\f").find(line[start]) != std::string_view::npos)
            ++start;
        const std::size_t x = line.find('x', start);
        if (x == std::string_view::npos) continue;
        const std::string text(line.substr(start, x - start));
        if (!std::regex_match(text, number)) continue;
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || !(value < 1e12)) continue;
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.0fx", value);
        return std::string(shown);
    }
    return std::nullopt;
}

bool sameGroups(const std::optional<HmsGroups>& a, const std::optional<HmsGroups>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->h == b->h && a->m == b->m && a->s == b->s);
}

// Digits to a number, saturating far above anything that fits.
__int128 digitsValue(std::string_view digits) {
    __int128 v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > (__int128{1} << 64)) return __int128{1} << 64;
    }
    return v;
}

// hms for what the patterns capture (digits, a point, a leading minus).
nanoseconds referenceHms(const HmsGroups& g) {
    if (g.h.starts_with('-')) return nanoseconds{0};
    const double seconds = std::strtod(std::string(g.s).c_str(), nullptr);
    const double secondNanos = std::trunc(seconds * 1e9);
    if (!(secondNanos < 9223372036854775808.0)) return nanoseconds{0};
    const __int128 total =
        digitsValue(g.h) * 3'600'000'000'000 + digitsValue(g.m) * 60'000'000'000 + static_cast<__int128>(secondNanos);
    if (total > std::numeric_limits<std::int64_t>::max()) return nanoseconds{0};
    return nanoseconds{static_cast<std::int64_t>(total)};
}

// What a run keeps from the lines, worked out from the regular expressions.
struct ExpectedFollow {
    std::vector<Progress> reports;
    std::vector<std::string> tail;
};

void referenceLine(std::string_view raw, ExpectedFollow& r, nanoseconds& total, std::string& speed) {
    std::string_view text = trimSpace(raw);
    if (text.empty()) return;
    if (auto length = regexClock(text, durationPattern(), "Duration:")) {
        total = referenceHms(*length);
        return;
    }
    if (auto position = regexClock(text, timePattern(), "time=")) {
        if (auto latest = regexSpeed(text)) {
            speed = std::string(*latest);
        } else if (auto written = referenceExponentSpeed(text)) {
            speed = *written;
        }
        r.reports.push_back(Progress{total, referenceHms(*position), speed});
        return;
    }
    r.tail.emplace_back(text);
    if (r.tail.size() > tailLines) r.tail.erase(r.tail.begin());
}

void checkMatchers(std::string_view line) {
    auto duration = matchDuration(line);
    auto time = matchTime(line);
    auto speed = matchSpeed(line);
    for (const auto& groups : {duration, time}) {
        if (!groups) continue;
        FUZZ_CHECK(hms(groups->h, groups->m, groups->s) >= nanoseconds{0});
    }
    if (speed) FUZZ_CHECK(!speed->empty() && speed->back() == 'x');
    if (line.size() > longestOracleLine) return;
    FUZZ_CHECK(sameGroups(duration, regexClock(line, durationPattern(), "Duration:")));
    FUZZ_CHECK(sameGroups(time, regexClock(line, timePattern(), "time=")));
    FUZZ_CHECK(speed == regexSpeed(line));
    for (const auto& groups : {duration, time}) {
        if (groups) FUZZ_CHECK(hms(groups->h, groups->m, groups->s) == referenceHms(*groups));
    }
}

// hms on any three texts: never negative.
void checkHmsOnPieces(std::string_view line) {
    std::string_view pieces[3];
    for (std::string_view& piece : pieces) {
        std::size_t colon = line.find(':');
        piece = line.substr(0, colon);
        line = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    }
    FUZZ_CHECK(hms(pieces[0], pieces[1], pieces[2]) >= nanoseconds{0});
}

bool isClockText(std::string_view s) {
    // "mm:ss" or "h:mm:ss" with any number of hour digits.
    std::size_t colon = s.rfind(':');
    if (colon == std::string_view::npos || s.size() - colon != 3) return false;
    for (char c : s) {
        if (c != ':' && (c < '0' || c > '9')) return false;
    }
    return true;
}

// One drawn report: "\r", the line, fill spaces; nothing else.
void checkDrawn(const std::string& out, const Progress& p, const StatusLine& bar, int widthBefore) {
    FUZZ_CHECK(out.starts_with('\r'));
    std::string_view shown = std::string_view(out).substr(1);
    FUZZ_CHECK(shown.find_first_of("\r\n") == std::string_view::npos);
    FUZZ_CHECK(dispWidth(shown) == bar.lastWidth);
    FUZZ_CHECK(bar.lastWidth >= widthBefore);
    std::string_view line = shown.substr(0, shown.find_last_not_of(' ') + 1);
    FUZZ_CHECK(line.find(fmtDur(p.current)) != std::string_view::npos);
    FUZZ_CHECK(isClockText(fmtDur(p.current)));
    const double r = p.ratio();
    if (r < 0) {
        FUZZ_CHECK(line.starts_with("      已转换 "));
        return;
    }
    FUZZ_CHECK(r <= 1);
    FUZZ_CHECK(line.starts_with("      [") && line.size() > 7 + 26 && line[7 + 26] == ']');
    const std::string_view cells = line.substr(7, 26);
    const auto filled = static_cast<std::size_t>(26 * r);
    FUZZ_CHECK(cells == std::string(filled, '#') + std::string(26 - filled, '.'));
    const double percent = std::strtod(std::string(line.substr(7 + 27)).c_str(), nullptr);
    FUZZ_CHECK(std::fabs(percent - 100 * r) <= 0.05 + 1e-9);
    FUZZ_CHECK(line.find(fmtDur(p.current) + "/" + fmtDur(p.total)) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::size_t readSize = readSizes[control & 7];
    const bool verbose = control & 8;
    const bool endsInError = control & 16;
    const std::size_t largest = (control & 32) ? 64 : 4096;
    const auto clockStep = clockSteps[control >> 6];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The line rule through the scanner, delivered in pieces.
    std::size_t offset = 0;
    LineScanner scanner(
        [&](char* buffer, std::size_t room) -> long {
            if (offset == bytes.size()) return endsInError ? -1 : 0;
            const std::size_t n = std::min({room, readSize, bytes.size() - offset});
            std::copy_n(bytes.data() + offset, n, buffer);
            offset += n;
            return static_cast<long>(n);
        },
        splitFFmpegLines, 16, largest);

    static fuzz::MemoryFile screen;
    // A real console without a handle: its text takes the byte path.
    static const Console memoryConsole{screen.fd(), 0, true};
    StatusLine status;
    status.out = &memoryConsole;
    ProgressBar bar;
    bar.enabled = true;
    bar.line = &status;
    bar.now = readFakeClock;
    fakeNow = {};

    std::vector<Progress> reports;
    const ProgressReceiver receiver = [&](const Progress& p) {
        reports.push_back(p);
        FUZZ_CHECK(p.total >= nanoseconds{0} && p.current >= nanoseconds{0});
        const double r = p.ratio();
        FUZZ_CHECK(r == -1 || (r >= 0 && r <= 1));
        FUZZ_CHECK(p.speed.empty() || (p.speed.back() == 'x' && p.speed.size() >= 2));

        const std::optional<ProgressBar::Clock::time_point> lastDraw = bar.lastDraw;
        const int widthBefore = status.lastWidth;
        fakeNow += clockStep;
        screen.clear();
        bar.update(p);
        const std::string out = screen.contents();
        const bool held = r < 1 && lastDraw && fakeNow - *lastDraw < std::chrono::milliseconds(100);
        if (held) {
            FUZZ_CHECK(out.empty() && status.lastWidth == widthBefore);
        } else {
            checkDrawn(out, p, status, widthBefore);
        }
    };

    StderrFollower follower;
    follower.verbose = verbose;
    follower.onProgress = &receiver;
    std::vector<std::string_view> lines;
    std::vector<std::string> copies;  // a token lives only until the next scan
    while (scanner.scan()) {
        const std::string_view token = scanner.token();
        copies.emplace_back(token);
        checkMatchers(trimSpace(token));
        checkHmsOnPieces(token);
        follower.line(token);
    }
    for (const std::string& copy : copies) lines.push_back(copy);

    const ExpectedLines expected = referenceLines(bytes, largest);
    FUZZ_CHECK(lines == expected.lines);
    FUZZ_CHECK(scanner.tooLong() == expected.tooLong);
    if (!expected.tooLong) FUZZ_CHECK(scanner.readFailed() == endsInError);

    FUZZ_CHECK(follower.tail.size() <= tailLines);
    for (const std::string& line : follower.tail) FUZZ_CHECK(!line.empty() && trimSpace(line) == line);
    bool oracleFits = true;
    for (std::string_view line : lines) oracleFits = oracleFits && line.size() <= longestOracleLine;
    if (oracleFits) {
        ExpectedFollow want;
        nanoseconds total{0};
        std::string speed;
        for (std::string_view line : lines) referenceLine(line, want, total, speed);
        FUZZ_CHECK(follower.tail == want.tail);
        FUZZ_CHECK(follower.total == total);
        FUZZ_CHECK(reports.size() == want.reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            FUZZ_CHECK(reports[i].total == want.reports[i].total);
            FUZZ_CHECK(reports[i].current == want.reports[i].current);
            FUZZ_CHECK(reports[i].speed == want.reports[i].speed);
        }
    }

    const int widthBefore = status.lastWidth;
    screen.clear();
    bar.finish();
    const std::string erased = screen.contents();
    FUZZ_CHECK(erased ==
               (widthBefore == 0 ? "" : "\r" + std::string(static_cast<std::size_t>(widthBefore), ' ') + "\r"));
    FUZZ_CHECK(status.lastWidth == 0);
    return 0;
}
