// The text functions over arbitrary bytes: UTF-8 to UTF-16, display widths,
// trimming, case folding and the quoting of the option complaints.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/formatting.h"
#include "base/text.h"
#include "fuzz_support.h"

namespace {

// A genuine U+FFFD in the text takes three bytes, so only that rune together with a length of 1
// marks a byte that does not decode.
bool isValidUTF8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        DecodedRune d = decodeRune(s, pos);
        if (d.rune == 0xFFFD && d.length == 1) return false;
        pos += d.length;
    }
    return true;
}

// Upper-case digits give -1 like any other character, so checkQuote also holds quoteEscaped to
// lower-case hex.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads exactly the given number of digits and moves pos past them: "1f" gives 1 * 16 + 15 = 31.
// With too few characters left, pos stays where it was. Eight digits fill the 32 bits exactly, so
// the value cannot overflow.
std::optional<std::uint32_t> readHex(std::string_view s, std::size_t& pos, int digits) {
    if (pos + digits > s.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        int v = hexValue(s[pos++]);
        if (v < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(v);
    }
    return value;
}

// Reads back what quoteEscaped writes.
std::optional<std::string> unquoteEscaped(std::string_view q) {
    // The size is tested first because a single quote character would pass as both the opening and
    // the closing one.
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
    std::string_view s = q.substr(1, q.size() - 2);
    std::string out;
    for (std::size_t pos = 0; pos < s.size();) {
        char c = s[pos++];
        if (c == '"') return std::nullopt;  // an unescaped quote inside
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has no character after it to say what it stands for.
        if (pos >= s.size()) return std::nullopt;
        char e = s[pos++];
        switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                auto v = readHex(s, pos, 2);
                if (!v) return std::nullopt;
                out += static_cast<char>(*v);
                break;
            }
            case 'u':
            case 'U': {
                auto v = readHex(s, pos, e == 'u' ? 4 : 8);
                // Surrogates and values above 0x10FFFF are not characters UTF-8 may encode, so
                // they are refused before appendUTF8 sees them.
                if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
                appendUTF8(out, *v);
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}

// The expected length is counted apart from toUTF16: a rune above 0xFFFF needs a surrogate pair.
// "a" followed by U+1F600 is 5 bytes and 1 + 2 = 3 units, which also shows why the units never
// outnumber the bytes.
void checkUTF16(std::string_view s) {
    std::u16string units = toUTF16(s);
    FUZZ_CHECK(units.size() <= s.size());
    // Bytes that do not decode are lost on the way to UTF-16, so the way back is compared with the
    // sanitized text and not with s.
    FUZZ_CHECK(fromUTF16(units) == sanitizeUTF8(s));
    std::size_t expected = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        DecodedRune d = decodeRune(s, pos);
        // A length of 0 would keep this loop from ending, and one past the end would make the next
        // step read outside the text.
        FUZZ_CHECK(d.length >= 1 && pos + static_cast<std::size_t>(d.length) <= s.size());
        expected += d.rune > 0xFFFF ? 2 : 1;
        pos += d.length;
    }
    FUZZ_CHECK(units.size() == expected);
}

void checkSanitize(std::string_view s) {
    std::string clean = sanitizeUTF8(s);
    FUZZ_CHECK(isValidUTF8(clean));
    FUZZ_CHECK(sanitizeUTF8(clean) == clean);
    if (isValidUTF8(s)) FUZZ_CHECK(clean == s);
}

void checkWidth(std::string_view s) {
    int sum = 0, runes = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        DecodedRune d = decodeRune(s, pos);
        int w = runeWidth(d.rune);
        FUZZ_CHECK(w >= 0 && w <= 2);
        if (d.rune >= 0x3400 && d.rune <= 0x4DBF) FUZZ_CHECK(w == 2);  // CJK extension A
        sum += w;
        ++runes;
        pos += d.length;
    }
    FUZZ_CHECK(dispWidth(s) == sum);
    FUZZ_CHECK(sum <= 2 * runes);
    // A byte that does not decode must count as wide as what sanitizeUTF8 puts in its place.
    FUZZ_CHECK(dispWidth(sanitizeUTF8(s)) == sum);
}

void checkTrim(std::string_view s) {
    std::string_view t = trimSpace(s);
    // The result has to be a view into s itself: begin and end below are pointer differences,
    // which mean nothing between two buffers.
    FUZZ_CHECK(t.data() >= s.data() && t.data() + t.size() <= s.data() + s.size());
    FUZZ_CHECK(trimSpace(t) == t);
    std::size_t begin = static_cast<std::size_t>(t.data() - s.data());
    std::size_t end = begin + t.size();
    // What was cut off on either side is white space, character by character.
    for (std::string_view cut : {s.substr(0, begin), s.substr(end)}) {
        for (std::size_t pos = 0; pos < cut.size();) {
            DecodedRune d = decodeRune(cut, pos);
            FUZZ_CHECK(isWhiteSpace(d.rune));
            pos += d.length;
        }
    }
    // Only the front is decoded here; white space left at the end would already have failed the
    // check that a second trim changes nothing.
    if (!t.empty()) FUZZ_CHECK(!isWhiteSpace(decodeRune(t, 0).rune));
}

void checkCase(std::string_view a, std::string_view b) {
    std::string folded = foldCase(a);
    std::string lower = toLower(a);
    FUZZ_CHECK(isValidUTF8(folded) && isValidUTF8(lower));
    FUZZ_CHECK(foldCase(folded) == folded);
    FUZZ_CHECK(toLower(lower) == lower);
    FUZZ_CHECK(equalFold(a, a));
    FUZZ_CHECK(equalFold(a, folded));
    FUZZ_CHECK(equalFold(a, b) == equalFold(b, a));
    // Ties the two functions together: equalFold may say yes exactly when the folded texts are the
    // same.
    FUZZ_CHECK(equalFold(a, b) == (folded == foldCase(b)));
}

// The quoted form must be printable throughout and still lead back to the exact input bytes,
// undecodable ones included.
void checkQuote(std::string_view s) {
    std::string q = quoteEscaped(s);
    FUZZ_CHECK(isValidUTF8(q));
    for (std::size_t pos = 0; pos < q.size();) {
        DecodedRune d = decodeRune(q, pos);
        FUZZ_CHECK(isPrintable(d.rune));
        pos += d.length;
    }
    std::optional<std::string> back = unquoteEscaped(q);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    checkUTF16(s);
    checkSanitize(s);
    checkWidth(s);
    checkTrim(s);
    checkQuote(s);
    // A second text for the comparisons: the input's two halves.
    checkCase(s.substr(0, size / 2), s.substr(size / 2));
    // Two halves of arbitrary input seldom match, so this pair gives the comparison texts that
    // differ in little more than case.
    checkCase(s, toLower(s));
    return 0;
}
