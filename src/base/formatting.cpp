/*
 * Turns printf-style arguments, durations and byte counts into console text, and measures how many
 * columns a text fills. The printf functions measure first and then write into a string of exactly
 * that size; the clock-style durations and the sizes are built on them. The unit-style durations
 * are put together from right to left instead: the unit goes in first, and each helper puts digits
 * in front of it.
 */
#include "base/formatting.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "base/text.h"

namespace {

constexpr std::int64_t nanosPerSecond = 1'000'000'000;

// Puts the fraction of v / 10^precision in front of out, without trailing
// zeros and without the point when it is zero; returns the whole part.
std::uint64_t prependFraction(std::string& out, std::uint64_t v, int precision) {
    // Digits come off the low end, so zeros met before the first other digit are the trailing ones
    // and are dropped. For v = 1'500'000'000 and precision 9, eight zeros vanish, ".5" goes in
    // front and 1 is returned.
    std::string digits;
    bool significant = false;
    for (int i = 0; i < precision; ++i) {
        const auto digit = static_cast<char>('0' + v % 10);
        significant = significant || digit != '0';
        if (significant) digits.insert(digits.begin(), digit);
        v /= 10;
    }
    if (significant) out.insert(0, "." + digits);
    return v;
}

void prependInteger(std::string& out, std::uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace

std::string formatTextList(const char* format, va_list args) {
    // vsnprintf uses up the list it is given, so measuring and writing each work on a copy and the
    // caller's list stays usable.
    va_list measuring;
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string out;
    // An empty result and a formatting error (negative length) both give an empty string.
    if (length > 0) {
        va_list writing;
        va_copy(writing, args);
        out.resize(static_cast<std::size_t>(length));
        // The extra byte is for the terminating null, which lands on the one the string already
        // keeps behind its text.
        std::vsnprintf(out.data(), out.size() + 1, format, writing);
        va_end(writing);
    }
    return out;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = formatTextList(format, args);
    va_end(args);
    return out;
}

std::string fmtDur(std::chrono::nanoseconds d) {
    const std::int64_t n = d.count() < 0 ? 0 : d.count();
    // Whole seconds and the fraction are converted separately, then rounded before the split into
    // fields, so 59.5 s becomes 60 and shows as "01:00", not "00:60".
    const double seconds = static_cast<double>(n / nanosPerSecond) + static_cast<double>(n % nanosPerSecond) / 1e9;
    const auto s = static_cast<long long>(seconds + 0.5);
    const long long hours = s / 3600, minutes = s % 3600 / 60, secs = s % 60;
    if (hours > 0) return formatText("%lld:%02lld:%02lld", hours, minutes, secs);
    return formatText("%02lld:%02lld", minutes, secs);
}

std::string humanSize(std::int64_t bytes) {
    if (bytes >= 1'048'576) return formatText("%.1f MB", static_cast<double>(bytes) / 1'048'576);
    if (bytes < 1024) return formatText("%lld B", static_cast<long long>(bytes));
    return formatText("%.1f KB", static_cast<double>(bytes) / 1024);
}

int runeWidth(char32_t rune) {
    if (rune == 0) return 0;
    // Settles Latin and other low characters before the range checks.
    if (rune < 0x1100) return 1;
    if (isWideScript(rune)) return 2;
    const auto within = [rune](char32_t first, char32_t last) { return rune >= first && rune <= last; };
    if (within(0x1100, 0x115F) || within(0x2E80, 0xA4CF) || within(0xAC00, 0xD7A3) || within(0xF900, 0xFAFF) ||
        within(0xFE30, 0xFE6F) || within(0xFF00, 0xFF60) || within(0xFFE0, 0xFFE6)) {
        return 2;
    }
    return 1;
}

int dispWidth(std::string_view text) {
    int width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedRune d = decodeRune(text, pos);
        width += runeWidth(d.rune);
        // Relies on decodeRune reporting at least one byte, or the loop would not move on.
        pos += d.length;
    }
    return width;
}

std::string durationText(std::chrono::nanoseconds d) {
    const bool negative = d.count() < 0;
    // Unsigned, so that the most negative duration has a magnitude too.
    std::uint64_t u = static_cast<std::uint64_t>(d.count());
    // Unsigned negation wraps: -5 is held as 2^64 - 5, and 0 minus that is 5.
    if (negative) u = 0 - u;

    std::string out;
    if (u == 0) return "0s";
    if (u < static_cast<std::uint64_t>(nanosPerSecond)) {
        int precision;
        if (u < 1'000) {
            precision = 0;
            out = "ns";
        } else if (u < 1'000'000) {
            // The precision is the number of decimal places between nanoseconds and the unit:
            // 1'500 ns gives "1.5µs".
            precision = 3;
            out = "\u00B5s";
        } else {
            precision = 6;
            out = "ms";
        }
        u = prependFraction(out, u, precision);
        prependInteger(out, u);
    } else {
        out = "s";
        // 75.5 s leaves ".5s" and 75 whole seconds; 75 % 60 puts 15 in front and the remaining
        // minute makes "1m15.5s".
        u = prependFraction(out, u, 9);
        prependInteger(out, u % 60);
        u /= 60;
        if (u > 0) {
            out.insert(0, "m");
            prependInteger(out, u % 60);
            u /= 60;
            // Nested under the minutes so that hours always come with them, even at zero: 3600 s
            // gives "1h0m0s".
            if (u > 0) {
                out.insert(0, "h");
                prependInteger(out, u);
            }
        }
    }
    if (negative) out.insert(0, "-");
    return out;
}

std::chrono::nanoseconds roundToMillisecond(std::chrono::nanoseconds d) {
    using Limits = std::numeric_limits<std::int64_t>;
    constexpr std::int64_t unit = 1'000'000;
    const std::int64_t n = d.count();
    const std::int64_t rest = n % unit;  // same sign as n
    const std::int64_t magnitude = rest < 0 ? -rest : rest;
    std::int64_t rounded;
    // Below half a unit the rest is simply cut off: 1'499'999 ns becomes 1 ms, while 1'500'000 ns
    // goes on to 2 ms.
    if (magnitude + magnitude < unit) return std::chrono::nanoseconds(n - rest);
    if (n < 0) {
        // Rounding away from zero can leave the 64-bit range near its ends; the result then stays
        // at the limit instead of wrapping.
        if (__builtin_sub_overflow(n - rest, unit, &rounded)) return std::chrono::nanoseconds(Limits::min());
    } else {
        if (__builtin_add_overflow(n - rest, unit, &rounded)) return std::chrono::nanoseconds(Limits::max());
    }
    return std::chrono::nanoseconds(rounded);
}
