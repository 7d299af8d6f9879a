/*
 * Pins down the exact text that durations, sizes and formatted strings turn into, and how many
 * terminal columns a text takes up. Nearly all tests are tables of input and expected output, run
 * in a loop that prints the raw input when a row fails. The rows sit on the limits where the
 * result changes: rounding halves, unit steps, block edges and the ends of the 64-bit range. The
 * functions share no state, but the last test chains two of them, rounding first and printing
 * afterwards.
 */
#include "base/formatting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

namespace {

TEST(FormatText, FormatsAnyLength) {
    // The width 5 pads "50.0" with one blank, which gives two blanks after the bracket.
    EXPECT_EQ(formatText("[%s] %5.1f%% %d", "ab", 50.0, -3), "[ab]  50.0% -3");
    EXPECT_EQ(formatText("%s", ""), "");
    // Long enough to outgrow a small fixed buffer, so that text cut off at the end would be
    // noticed.
    const std::string longText(5000, 'x');
    EXPECT_EQ(formatText("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(FmtDur, RoundsToWholeSecondsAndShowsHoursWhenThere) {
    // Halves round up and negative values show as zero. Rounding comes before the split into
    // fields: 59.5 s carries over to "01:00", and 3599.5 s becomes 3600 s and so gains the hour
    // field, while 3599.4 s stays at "59:59".
    const std::vector<std::pair<nanoseconds, std::string>> cases = {
        {0s, "00:00"},
        {-5s, "00:00"},
        {499ms, "00:00"},
        {500ms, "00:01"},
        {59s + 499'999'999ns, "00:59"},
        {59'500ms, "01:00"},
        {3599'400ms, "59:59"},
        {3599'500ms, "1:00:00"},
        {1h, "1:00:00"},
        {1h + 2min + 3s, "1:02:03"},
        {100h, "100:00:00"},
    };
    for (const auto& [d, want] : cases) EXPECT_EQ(fmtDur(d), want) << d.count();
}

TEST(HumanSize, PicksTheUnitByPowersOf1024) {
    // The unit follows from the unrounded byte count: 1,048,575 bytes are still below 1 MB and
    // print as "1024.0 KB". MB is the largest unit in the table, so 5 GiB give 5120.0 MB.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},
        {-1, "-1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {5LL << 30, "5120.0 MB"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(humanSize(n), want) << n;
}

TEST(RuneWidth, CountsWideScriptsAndEastAsianBlocksTwice) {
    // A character takes two columns if either its script or its block is a wide one. That is why
    // half-width Katakana at 0xFF71 counts 2 while the half-width full stop at 0xFF61, of neither
    // kind, counts 1. Zero alone has no width; control and combining characters count 1.
    const std::vector<std::pair<char32_t, int>> cases = {
        {0, 0},       {U'A', 1},   {0x07, 1},    {0x0301, 1},  // combining mark
        {0x10FF, 1},  {0x1100, 2},                             // Hangul jamo
        {0x1160, 2},                                           // Hangul jamo beyond the fixed block, by script
        {0x4E2D, 2},                                           // 中
        {0x3042, 2},                                           // あ
        {0x30A2, 2},                                           // ア
        {0xAC00, 2},                                           // 가
        {0xD7A3, 2},  {0x3000, 2},                             // ideographic space, by block
        {0xFF01, 2},                                           // full-width !
        {0xFF61, 1},                                           // half-width ideographic full stop
        {0xFF71, 2},                                           // half-width Katakana, by script
        {0xFFA1, 2},                                           // half-width Hangul, by script
        {0xFFE6, 2},  {0xFFE8, 1}, {0x20000, 2},               // Han beyond the basic plane
        {0x1F600, 1},
    };
    for (const auto& [rune, want] : cases) {
        // Printed as a hexadecimal number; the cast is needed because C++20 deletes stream output
        // of char32_t to a narrow stream.
        EXPECT_EQ(runeWidth(rune), want) << std::hex << static_cast<std::uint32_t>(rune);
    }
}

TEST(DispWidth, AddsUpTheColumnsOfEveryCharacter) {
    EXPECT_EQ(dispWidth(""), 0);
    EXPECT_EQ(dispWidth("已转换"), 6);
    // Six blanks, three wide characters (6), a blank, "01:00" (5), two blanks and "2.5x" (4) make
    // 24.
    EXPECT_EQ(dispWidth("      已转换 01:00  2.5x"), 24);
    // Broken UTF-8 counts one column for each byte: a, FF, E4, B8 and b make 5. The literal is
    // split because "b" would otherwise be read as another hex digit of the escape before it.
    EXPECT_EQ(dispWidth("a\xFF\xE4\xB8"
                        "b"),
              5);
}

TEST(DurationText, WritesGoDurations) {
    // Below one second a single unit is used; from there on the text has hours, minutes and
    // seconds, and the lower fields stay even when zero, as in "2m0s". Trailing zeros of the
    // fraction are dropped: 12,040 ms give "12.04s". The smallest value has no positive
    // counterpart in 64 bits, so it cannot simply be negated before printing; its last digit is 8,
    // not 7.
    const std::vector<std::pair<nanoseconds, std::string>> cases = {
        {0ns, "0s"},
        {1ns, "1ns"},
        {999ns, "999ns"},
        {1100ns, "1.1\u00B5s"},
        {2200us, "2.2ms"},
        {850ms, "850ms"},
        {1500ms, "1.5s"},
        {12'040ms, "12.04s"},
        {75s, "1m15s"},
        {120s, "2m0s"},
        {1h, "1h0m0s"},
        {3725'500ms, "1h2m5.5s"},
        {8min + 1ns, "8m0.000000001s"},
        {-1ns, "-1ns"},
        {-1500ms, "-1.5s"},
        {nanoseconds(std::numeric_limits<std::int64_t>::max()), "2562047h47m16.854775807s"},
        {nanoseconds(std::numeric_limits<std::int64_t>::min()), "-2562047h47m16.854775808s"},
    };
    for (const auto& [d, want] : cases) EXPECT_EQ(durationText(d), want) << d.count();
}

TEST(RoundToMillisecond, RoundsHalvesAwayFromZero) {
    using Limits = std::numeric_limits<std::int64_t>;
    // Halves move away from zero on both sides: 1.5 ms gives 2 ms and -1.5 ms gives -2 ms. The two
    // extreme values come back unchanged, because their nearest millisecond lies outside the
    // 64-bit range.
    const std::vector<std::pair<nanoseconds, nanoseconds>> cases = {
        {0ns, 0ns},
        {400us, 0ns},
        {1'499'999ns, 1ms},
        {1'500'000ns, 2ms},
        {-1'400'000ns, -1ms},
        {-1'500'000ns, -2ms},
        {12'039'600'000ns, 12'040ms},
        {nanoseconds(Limits::max()), nanoseconds(Limits::max())},
        {nanoseconds(Limits::min()), nanoseconds(Limits::min())},
    };
    for (const auto& [d, want] : cases) EXPECT_EQ(roundToMillisecond(d), want) << d.count();
    // Anything that rounds to zero prints as "0s", with no smaller unit left over; 849.6 ms
    // becomes an even "850ms".
    EXPECT_EQ(durationText(roundToMillisecond(400us)), "0s");
    EXPECT_EQ(durationText(roundToMillisecond(849'600us)), "850ms");
}

}  // namespace
