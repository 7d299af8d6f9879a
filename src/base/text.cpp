/*
 * Decodes, converts, trims, folds and escapes UTF-8 text that may hold invalid bytes. Most of the
 * work runs through one loop shape: decodeRune reads at a byte position, the rune is handled,
 * often by appendUTF8, and the position moves on by the decoded length. Case mapping, white space
 * and printability are decided by comparison for ASCII and by binary search in the sorted tables
 * for the rest. Nothing is kept between calls, but the two trimming functions return views into
 * the caller's bytes, which must outlive them.
 */
#include "base/text.h"

#include <algorithm>

#include "base/unicode_tables.h"

namespace {

constexpr char32_t replacementRune = 0xFFFD;
constexpr char32_t maxRune = 0x10FFFF;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool isSurrogate(char32_t rune) { return rune >= 0xD800 && rune <= 0xDFFF; }

// The search finds the first range that starts after the rune, so only the one before it can hold
// the rune. With ranges 10-20 and 30-40, rune 25 lands on the second, and the first ends at 20:
// not found. This relies on the ranges being sorted and not overlapping.
bool inRanges(const RuneRange* ranges, std::size_t count, char32_t rune) {
    const RuneRange* end = ranges + count;
    const RuneRange* it =
        std::upper_bound(ranges, end, rune, [](char32_t r, const RuneRange& range) { return r < range.first; });
    return it != ranges && rune <= (it - 1)->last;
}

// A rune without an entry maps to itself.
char32_t mapped(const RuneMapping* mappings, std::size_t count, char32_t rune) {
    const RuneMapping* end = mappings + count;
    const RuneMapping* it =
        std::lower_bound(mappings, end, rune, [](const RuneMapping& m, char32_t r) { return m.from < r; });
    return it != end && it->from == rune ? it->to : rune;
}

char32_t lowerRune(char32_t rune) {
    if (rune < 0x80) return rune >= 'A' && rune <= 'Z' ? rune + ('a' - 'A') : rune;
    return mapped(lowerMappings, lowerMappingCount, rune);
}

char32_t foldRune(char32_t rune) {
    if (rune < 0x80) return rune >= 'A' && rune <= 'Z' ? rune + ('a' - 'A') : rune;
    return mapped(foldMappings, foldMappingCount, rune);
}

// The result can outgrow the reserved size: an invalid byte comes out as the three bytes of
// U+FFFD.
template <typename MapRune>
std::string mapRunes(std::string_view text, MapRune map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        DecodedRune d = decodeRune(text, pos);
        appendUTF8(out, map(d.rune));
        pos += d.length;
    }
    return out;
}

// The start of the character that ends at `end` (exclusive): an invalid
// trailing byte stands alone, as it does when decoding forwards.
std::size_t lastRuneStart(std::string_view s, std::size_t end) {
    // Needs end to be at least 1, or the subtraction wraps.
    std::size_t start = end - 1;
    // A character takes at most four bytes, so the walk back stops there.
    std::size_t lowest = end >= 4 ? end - 4 : 0;
    while (start > lowest && isContinuation(static_cast<unsigned char>(s[start]))) --start;
    DecodedRune d = decodeRune(s, start);
    // The decoded character must end exactly at `end`. For C3 A9 the walk reaches C3, whose length
    // 2 fits; for "a" followed by 80 it reaches "a", whose length 1 falls short, so 80 stands
    // alone.
    return start + static_cast<std::size_t>(d.length) == end ? start : end - 1;
}

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint32_t value, int digits) {
    // Highest digit first: 0x1F with two digits shifts by 4, then 0, giving "1f".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(value >> shift) & 0xF];
}

void appendEscapedRune(std::string& out, char32_t rune) {
    // Comes before the printable test, which would let the quote and the backslash through bare.
    switch (rune) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    if (isPrintable(rune)) {
        appendUTF8(out, rune);
    } else if (rune < 0x20 || rune == 0x7F) {
        out += "\\x";
        appendHex(out, rune, 2);
    } else if (rune < 0x10000) {
        out += "\\u";
        appendHex(out, rune, 4);
    } else {
        out += "\\U";
        appendHex(out, rune, 8);
    }
}

}  // namespace

DecodedRune decodeRune(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return {b0, 1};
    // Length 1 is the mark of an invalid byte: a U+FFFD really present in the text has length 3.
    // Callers tell them apart by this.
    const DecodedRune invalid{replacementRune, 1};
    const std::size_t left = s.size() - pos;

    // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    char32_t rune;
    // 80 to BF are continuation bytes; C0 and C1 could only begin overlong forms of ASCII.
    if (b0 < 0xC2) return invalid;
    if (b0 < 0xE0) {
        length = 2;
        rune = b0 & 0x1F;
    } else if (b0 < 0xF0) {
        length = 3;
        rune = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 < 0xF5) {
        length = 4;
        rune = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return invalid;
    }
    // Must precede the reads below, since byte() does not check bounds.
    if (left < length) {
        // Truncated, unless a bad byte comes even earlier; either way one byte.
        return invalid;
    }
    if (byte(1) < low || byte(1) > high) return invalid;
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    rune = (rune << 6) | (byte(1) & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) return invalid;
        rune = (rune << 6) | (byte(i) & 0x3F);
    }
    return {rune, length};
}

void appendUTF8(std::string& out, char32_t rune) {
    if (rune < 0x80) {
        out += static_cast<char>(rune);
        return;
    }
    // Replaced before the length is chosen, so that U+FFFD gets its three-byte form.
    if (isSurrogate(rune) || rune > maxRune) rune = replacementRune;
    if (rune < 0x800) {
        out += static_cast<char>(0xC0 | (rune >> 6));
    } else if (rune < 0x10000) {
        out += static_cast<char>(0xE0 | (rune >> 12));
        out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (rune >> 18));
        out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    }
    // The last byte has the same form for two, three and four bytes.
    out += static_cast<char>(0x80 | (rune & 0x3F));
}

std::u16string toUTF16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        DecodedRune d = decodeRune(text, pos);
        pos += d.length;
        if (d.rune < 0x10000) {
            units.push_back(static_cast<char16_t>(d.rune));
        } else {
            // U+1F600 leaves offset 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
            // 0x200, give DE00.
            const char32_t offset = d.rune - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return units;
}

std::string fromUTF16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        // A high surrogate without a low one after it consumes only itself; the next unit is then
        // judged on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUTF8(out, isSurrogate(unit) ? replacementRune : unit);
        }
    }
    return out;
}

std::string sanitizeUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        DecodedRune d = decodeRune(text, pos);
        if (d.rune == replacementRune && d.length == 1) {
            appendUTF8(out, replacementRune);
        } else {
            out.append(text.substr(pos, d.length));
        }
        pos += d.length;
    }
    return out;
}

bool isWhiteSpace(char32_t rune) {
    if (rune < 0x80) return rune == ' ' || (rune >= '\t' && rune <= '\r');
    return inRanges(whiteSpaceRanges, whiteSpaceRangeCount, rune);
}

std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        DecodedRune d = decodeRune(text, begin);
        if (!isWhiteSpace(d.rune)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const unsigned char last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80) {
            if (!isWhiteSpace(last)) break;
            --end;
            continue;
        }
        // The clamp keeps end from dropping below begin, which would wrap the length returned.
        const std::size_t start = std::max(lastRuneStart(text, end), begin);
        if (!isWhiteSpace(decodeRune(text, start).rune)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string toLower(std::string_view text) { return mapRunes(text, lowerRune); }

std::string_view trimASCIISpace(std::string_view text) {
    const auto isSpace = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Without the ASCII test, the byte A0 that ends "à" would pass for U+00A0, a white space,
        // and the character would be cut in half.
        return byte < 0x80 && isWhiteSpace(byte);
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string toLowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string foldCase(std::string_view text) { return mapRunes(text, foldRune); }

bool equalFold(std::string_view a, std::string_view b) {
    // Two positions, because equal characters may differ in length: the Kelvin sign takes three
    // bytes and folds to the one-byte "k".
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        DecodedRune ra = decodeRune(a, i);
        DecodedRune rb = decodeRune(b, j);
        if (ra.rune != rb.rune && foldRune(ra.rune) != foldRune(rb.rune)) return false;
        i += ra.length;
        j += rb.length;
    }
    // Both must be used up, so "ab" does not equal "abc".
    return i == a.size() && j == b.size();
}

bool isWideScript(char32_t rune) { return inRanges(wideScriptRanges, wideScriptRangeCount, rune); }

bool isPrintable(char32_t rune) {
    if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
    return inRanges(printableRanges, printableRangeCount, rune);
}

std::string quoteEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        DecodedRune d = decodeRune(text, pos);
        if (d.rune == replacementRune && d.length == 1) {
            out += "\\x";
            // Takes the byte from the text, as the decoded rune no longer tells which it was.
            appendHex(out, static_cast<unsigned char>(text[pos]), 2);
        } else {
            appendEscapedRune(out, d.rune);
        }
        pos += d.length;
    }
    out += '"';
    return out;
}

bool answerMeansYes(std::string_view answer, bool defaultYes) {
    // Tested first because front() needs a character; a non-empty answer ignores the default.
    if (answer.empty()) return defaultYes;
    return answer.front() == 'y' || answer.find("是") != std::string_view::npos;
}
