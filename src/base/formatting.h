// Formatting of what the console shows: printf-style texts, durations,
// byte counts and the number of columns a text takes.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// printf-style formatting into a string ("%s" takes a const char*).
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

// The same over an argument list, which it leaves unused (va_copy), for
// functions that take printf-style arguments themselves.
[[gnu::format(printf, 1, 0)]] std::string formatTextList(const char* format, va_list args);

// "mm:ss", or "h:mm:ss" from one hour on; halves of a second round up;
// a negative duration counts as 0.
std::string fmtDur(std::chrono::nanoseconds d);

// "%d B" below 1024, "%.1f KB" below 1 MiB, "%.1f MB" from there on.
std::string humanSize(std::int64_t bytes);

// Console columns of one character: 0, 1 or 2.
int runeWidth(char32_t rune);

// Console columns of a UTF-8 text.
int dispWidth(std::string_view text);

// A duration as "0s", "850ms", "1.5s", "1m15s", "1h2m5.5s": below one second
// a number of ns, µs or ms with the fraction it needs; from one second on
// hours and "h" (when there are hours), minutes and "m" (when there are hours
// or minutes), then seconds with up to nine fraction digits and "s"; no
// trailing zeros in a fraction.
std::string durationText(std::chrono::nanoseconds d);

// A duration rounded to the nearest whole millisecond, halves away from zero.
std::chrono::nanoseconds roundToMillisecond(std::chrono::nanoseconds d);
