// Unicode text helpers. Texts are UTF-8 inside the tool; every function here
// accepts arbitrary bytes and treats a byte that does not start a valid UTF-8
// sequence as U+FFFD of length 1 (a stray continuation byte, a truncated or
// overlong sequence, an encoded surrogate, a value above U+10FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct DecodedRune {
    char32_t rune;       // U+FFFD for an invalid byte
    std::size_t length;  // bytes consumed, at least 1
};

// Decodes the character that starts at s[pos]; pos must be < s.size().
DecodedRune decodeRune(std::string_view s, std::size_t pos);

void appendUTF8(std::string& out, char32_t rune);

// UTF-8 to UTF-16 units. NUL passes through as unit 0; no terminator is added.
// The result never has more units than the input has bytes.
std::u16string toUTF16(std::string_view text);

// UTF-16 units to UTF-8; an unpaired surrogate gives U+FFFD.
std::string fromUTF16(std::u16string_view units);

// The text with every invalid byte sequence replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view text);

// The Unicode White_Space property.
bool isWhiteSpace(char32_t rune);

// The text without White_Space characters at both ends.
std::string_view trimSpace(std::string_view text);

// Lower-cases every character by its simple Unicode lower-case mapping.
std::string toLower(std::string_view text);

// For machine-made texts such as digests, where only ASCII has a meaning and
// every other byte must stay as it is: the text without the ASCII white space
// (space, \t, \n, \v, \f, \r) at both ends, the text with A-Z lower-cased,
// and whether a byte is one of 0-9.
std::string_view trimASCIISpace(std::string_view text);
std::string toLowerASCII(std::string_view text);
inline bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Whether an answer (already lower-cased) means yes: it begins with "y" or
// holds 是; the empty answer gives the default.
bool answerMeansYes(std::string_view answer, bool defaultYes);

// Simple case folding of every character (CaseFolding.txt, status C and S).
std::string foldCase(std::string_view text);

// Whether the two texts are equal under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// Whether the character belongs to the Han, Hangul, Hiragana or Katakana script.
bool isWideScript(char32_t rune);

// Whether the character is printable: a letter, mark, number, punctuation or
// symbol (Unicode categories L, M, N, P, S), or the ASCII space.
bool isPrintable(char32_t rune);

// The text between double quotes. Printable characters (isPrintable) stay as
// they are, except " and \ which get a backslash; \a \b \f \n \r \t \v are
// written so; any other character below U+0020 or U+007F as \xHH, other
// unprintable ones as \uHHHH or \UHHHHHHHH; a byte that is no UTF-8 as \xHH
// (lower-case hexadecimal digits).
std::string quoteEscaped(std::string_view text);
