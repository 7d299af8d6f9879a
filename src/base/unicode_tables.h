// Tables generated from the Unicode Character Database by
// tools/gen_unicode_tables.py; do not edit unicode_tables.cpp by hand.
#pragma once

#include <cstddef>
#include <cstdint>

struct RuneRange {
    char32_t first;
    char32_t last;  // inclusive
};

struct RuneMapping {
    char32_t from;
    char32_t to;
};

// Sorted, non-overlapping ranges.
extern const RuneRange whiteSpaceRanges[];
extern const std::size_t whiteSpaceRangeCount;
extern const RuneRange wideScriptRanges[];  // Han, Hangul, Hiragana, Katakana
extern const std::size_t wideScriptRangeCount;
extern const RuneRange printableRanges[];  // categories L, M, N, P, S and U+0020
extern const std::size_t printableRangeCount;

// Sorted by `from`.
extern const RuneMapping lowerMappings[];  // simple lower-case mapping
extern const std::size_t lowerMappingCount;
extern const RuneMapping foldMappings[];  // simple case folding (C and S)
extern const std::size_t foldMappingCount;
