/*
 * Checks the text functions, from decoding single UTF-8 characters up to case folding and quoting.
 * Much of it turns on input that is not valid UTF-8: the decoder and the converters give U+FFFD
 * for a bad byte, while trimming and ASCII lower-casing leave such bytes as they are. The tests
 * share no state, and tables of input and expected result cover the wider functions. Failure
 * messages often use quoteEscaped, which has its own test near the end, to make odd bytes
 * readable.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

// bytes is a std::string, not a C string, so that a case can hold a NUL.
struct DecodeCase {
    std::string bytes;
    char32_t rune;
    int length;
};

// A bad sequence gives U+FFFD with length 1, so a caller moves on by one byte and tries again. A
// real U+FFFD in the text has length 3, which tells the two apart.
TEST(DecodeRune, ValidAndInvalidSequences) {
    const std::vector<DecodeCase> cases = {
        {"A", U'A', 1},
        {"\0"s, 0, 1},
        {"\xC2\xA0", 0xA0, 2},
        {"中", 0x4E2D, 3},
        {"\xF0\x9D\x84\x9E", 0x1D11E, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\x80", 0xFFFD, 1},              // stray continuation
        {"\xE4\xB8", 0xFFFD, 1},          // truncated
        {"\xE4\x41\x41", 0xFFFD, 1},      // continuation missing
        {"\xC0\xAF", 0xFFFD, 1},          // overlong slash
        {"\xE0\x80\xAF", 0xFFFD, 1},      // overlong
        {"\xF0\x80\x80\xAF", 0xFFFD, 1},  // overlong
        {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate D800
        {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0xFFFD, 1},
        {"\xFF", 0xFFFD, 1},
    };
    for (const auto& c : cases) {
        DecodedRune d = decodeRune(c.bytes, 0);
        EXPECT_EQ(d.rune, c.rune) << quoteEscaped(c.bytes);
        EXPECT_EQ(d.length, c.length) << quoteEscaped(c.bytes);
    }
}

// The length counts from the given position, here the three bytes of the Han character, not from
// the start of the text.
TEST(DecodeRune, StartsAtTheGivenPosition) {
    DecodedRune d = decodeRune("a中", 1);
    EXPECT_EQ(d.rune, 0x4E2Du);
    EXPECT_EQ(d.length, 3);
}

TEST(AppendUTF8, EncodesEveryLengthAndReplacesImpossibleRunes) {
    std::string out;
    // The first four take one, two, three and four bytes. A surrogate and a value above U+10FFFF
    // have no encoding, so each becomes U+FFFD.
    for (char32_t r :
         {U'A', char32_t{0xE9}, char32_t{0x4E2D}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}}) {
        appendUTF8(out, r);
    }
    EXPECT_EQ(out, "Aé中😀\uFFFD\uFFFD");
}

TEST(ToUTF16, ConvertsCharactersAndKeepsNul) {
    EXPECT_EQ(toUTF16("中"), u"\u4E2D");
    // 0x1D11E less 0x10000 is 0xD11E; its upper bits 0x34 give 0xD834 and its lower ten bits 0x11E
    // give 0xDD1E.
    EXPECT_EQ(toUTF16("\xF0\x9D\x84\x9E"), (std::u16string{0xD834, 0xDD1E}));
    EXPECT_EQ(toUTF16("a\0b"s), (std::u16string{u'a', 0, u'b'}));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(toUTF16("a\xFF"
                      "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    // A truncated character is replaced byte by byte, so two bytes give two U+FFFD.
    EXPECT_EQ(toUTF16("\xE4\xB8"), (std::u16string{0xFFFD, 0xFFFD}));
    EXPECT_EQ(toUTF16(""), u"");
}

// A buffer with one unit for each byte is therefore enough. Four bytes give at most two units, and
// the worst case is one for one, as with ASCII or bad bytes.
TEST(ToUTF16, NeverNeedsMoreRoomThanTheBytes) {
    for (std::string text : {"abc"s, "中文"s, "\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"s, "\xFF\xFE\x80"s}) {
        EXPECT_LE(toUTF16(text).size(), text.size());
    }
}

// A high surrogate without its partner becomes U+FFFD, and the unit after it is still read on its
// own, so the "x" survives.
TEST(FromUTF16, RoundTripsAndReplacesUnpairedSurrogates) {
    EXPECT_EQ(fromUTF16(toUTF16("视频 \xF0\x9D\x84\x9E ok")), "视频 \xF0\x9D\x84\x9E ok");
    EXPECT_EQ(fromUTF16(std::u16string{0xD834}), "\uFFFD");
    EXPECT_EQ(fromUTF16(std::u16string{0xDD1E, u'x'}), "\uFFFDx");
    EXPECT_EQ(fromUTF16(std::u16string{0xD834, u'x'}), "\uFFFDx");
    EXPECT_EQ(fromUTF16(std::u16string{u'a', 0, u'b'}), "a\0b"s);
}

TEST(SanitizeUTF8, ReplacesOnlyInvalidBytes) {
    EXPECT_EQ(sanitizeUTF8("ok 中"), "ok 中");
    // Good characters around a bad byte stay, and the truncated end gives one replacement for each
    // of its two bytes.
    EXPECT_EQ(sanitizeUTF8("a\xFF"
                           "b\xE4\xB8"),
              "a\uFFFDb\uFFFD\uFFFD");
}

TEST(IsWhiteSpace, FollowsTheWhiteSpaceProperty) {
    for (char32_t r :
         {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', char32_t{0x85}, char32_t{0xA0}, char32_t{0x1680}, char32_t{0x2000},
          char32_t{0x200A}, char32_t{0x2028}, char32_t{0x2029}, char32_t{0x202F}, char32_t{0x205F}, char32_t{0x3000}}) {
        EXPECT_TRUE(isWhiteSpace(r)) << std::hex << static_cast<std::uint32_t>(r);
    }
    // These are easily taken for white space: the control 0x1C, the zero-width space U+200B, the
    // byte order mark U+FEFF and U+180E do not have the property.
    for (char32_t r :
         {U'a', char32_t{0}, char32_t{0x1C}, char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}, char32_t{0xFFFD}}) {
        EXPECT_FALSE(isWhiteSpace(r)) << std::hex << static_cast<std::uint32_t>(r);
    }
}

// Trimming must go by whole characters at both ends. U+3000 itself ends in two 0x80 bytes, so the
// stray 0x80 bytes left after it must not be taken for part of a space.
TEST(TrimSpace, RemovesWhiteSpaceAtBothEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc\r\n", "abc"},
        {"  yes  ", "yes"},
        {"\u3000abc\u3000", "abc"},
        {"\u00A0\u2028a b\u205F\u0085", "a b"},
        {"", ""},
        {" \t\r\n", ""},
        {"\u3000", ""},
        {"中文", "中文"},
        {"\xFF ", "\xFF"},
        {" \x80", "\x80"},
        {"\u3000\x80\x80", "\x80\x80"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(trimSpace(in), want) << quoteEscaped(in);
}

// One character maps to one character without regard to its neighbours, so a capital sigma at a
// word's end gives the ordinary small sigma, not the final form. Invalid bytes are replaced,
// unlike in toLowerASCII.
TEST(ToLower, UsesTheSimpleLowerCaseMapping) {
    EXPECT_EQ(toLower("YES Y"), "yes y");
    EXPECT_EQ(toLower("ÀÉÎ ΣΑΣ"), "àéî σασ");
    EXPECT_EQ(toLower("\u0130"), "i");       // dotted capital I
    EXPECT_EQ(toLower("\uFF39"), "\uFF59");  // full-width Y
    EXPECT_EQ(toLower("是 中"), "是 中");
    EXPECT_EQ(toLower("A\xFF"), "a\uFFFD");
}

// Bytes from 0x80 up are never space here, be it a lone 0x85 or the encoded U+0085, which
// trimSpace would remove.
TEST(TrimASCIISpace, RemovesOnlyASCIIWhiteSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \t\n\v\f\rabc \r\n", "abc"},
        {"\u00A0abc\u3000", "\u00A0abc\u3000"},
        {"\x85"
         "abc\xC2\x85",
         "\x85"
         "abc\xC2\x85"},
        {"\x1C a", "\x1C a"},
        {" \t", ""},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(trimASCIISpace(in), want) << quoteEscaped(in);
}

TEST(ToLowerASCII, LowerCasesOnlyAToZ) {
    // The signs @, [, ` and { stand right beside the letter ranges in ASCII, so a bound that is
    // off by one would show here.
    EXPECT_EQ(toLowerASCII("ABCDEF09az@[`{"), "abcdef09az@[`{");
    EXPECT_EQ(toLowerASCII("ÀÉ\u0130\uFF39"), "ÀÉ\u0130\uFF39");
    EXPECT_EQ(toLowerASCII("A\xFF\xC3"), "a\xFF\xC3");
}

// Folding is for comparing, not for showing: it joins final and ordinary sigma, which lower-casing
// keeps apart. Sharp s stays one character, as "ss" would need full folding.
TEST(FoldCase, UsesSimpleCaseFolding) {
    EXPECT_EQ(foldCase("VIDEO.MP4"), "video.mp4");
    EXPECT_EQ(foldCase("\u00DF"), "\u00DF");  // full folding only
    EXPECT_EQ(foldCase("\u1E9E"), "\u00DF");  // status S
    EXPECT_EQ(foldCase("\u03C2"), "\u03C3");  // final sigma
    EXPECT_EQ(foldCase("\u212A"), "k");       // Kelvin sign
}

TEST(EqualFold, ComparesUnderCaseFolding) {
    EXPECT_TRUE(equalFold("C:\\Video\\A.M4A", "c:\\video\\a.m4a"));
    // The Kelvin sign takes three bytes and "K" one, so equal texts can differ in byte length and
    // a length check up front would be wrong.
    EXPECT_TRUE(equalFold("\u212A", "K"));
    EXPECT_TRUE(equalFold("ΣΑΣ", "σας"));
    EXPECT_TRUE(equalFold("", ""));
    EXPECT_FALSE(equalFold("a", "ab"));
    EXPECT_FALSE(equalFold("视频", "视"));
    EXPECT_FALSE(equalFold("a", "b"));
}

// The script decides, not the width on screen. Half-width Katakana U+FF76 and Hangul U+FFA1 count,
// while the full-width U+FF01, the ideographic space and an emoji do not.
TEST(IsWideScript, CoversTheFourScriptsInEveryPlane) {
    for (char32_t r : {char32_t{0x4E2D}, char32_t{0x3042}, char32_t{0x30A2}, char32_t{0xAC00}, char32_t{0x1100},
                       char32_t{0xFF76}, char32_t{0xFFA1}, char32_t{0x20000}, char32_t{0x31350}}) {
        EXPECT_TRUE(isWideScript(r)) << std::hex << static_cast<std::uint32_t>(r);
    }
    for (char32_t r : {U'A', char32_t{0x3000}, char32_t{0xFF01}, char32_t{0x1F600}}) {
        EXPECT_FALSE(isWideScript(r)) << std::hex << static_cast<std::uint32_t>(r);
    }
}

TEST(IsPrintable, MatchesLettersMarksNumbersPunctuationSymbolsAndSpace) {
    for (char32_t r : {U' ', U'~', U'a', char32_t{0x4E2D}, char32_t{0x0301}, char32_t{0x1F600}, char32_t{0xFF01},
                       char32_t{0xFFFD}}) {
        EXPECT_TRUE(isPrintable(r)) << std::hex << static_cast<std::uint32_t>(r);
    }
    // The ordinary space is the one space that counts as printable, so U+00A0 and U+3000 are here,
    // next to controls, the soft hyphen, a private-use character, a surrogate and unassigned code
    // points.
    for (char32_t r : {char32_t{0}, char32_t{0x7F}, char32_t{0x85}, char32_t{0xA0}, char32_t{0xAD}, char32_t{0x3000},
                       char32_t{0xE000}, char32_t{0xD800}, char32_t{0x0378}, char32_t{0x10FFFF}}) {
        EXPECT_FALSE(isPrintable(r)) << std::hex << static_cast<std::uint32_t>(r);
    }
}

TEST(QuoteEscaped, EscapesQuotesBackslashesAndWhatIsNotPrintable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"yes", R"("yes")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {"\x01", R"("\x01")"},
        {"\0"s, R"("\x00")"},
        {"\x1F\x7F", R"("\x1f\x7f")"},
        {"a\xFF"
         "b",
         R"("a\xffb")"},
        {"\xE4\xB8", R"("\xe4\xb8")"},
        {"\u00A0", R"("\u00a0")"},
        {"\u3000", R"("\u3000")"},
        {"\u0085", R"("\u0085")"},
        {"\uFEFF", R"("\ufeff")"},
        {"\uE000", R"("\ue000")"},
        {"\U000F0000", R"("\U000f0000")"},
        {"\U000E0001", R"("\U000e0001")"},
        {"是的", R"("是的")"},
        {"😀", R"("😀")"},
        {"\uFFFD", R"("�")"},
        {"e\u0301", "\"e\u0301\""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(quoteEscaped(in), want);
}

}  // namespace
