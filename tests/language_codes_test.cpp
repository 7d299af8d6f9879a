/*
 * Checks that language codes of two and three letters are matched by language and not by spelling,
 * in any case. Some languages have two codes of three letters, such as chi and zho; the key
 * reduces them to the terminology one, zho.
 */
#include "base/language_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LanguageCodes, TwoAndThreeLetterCodesOfOneLanguageMatch) {
    struct PairCase {
        std::string a, b;
        bool same;
    };
    // Codes without a known partner match just themselves: xx equals xx but not xxx. Cantonese,
    // yue, is not folded into zh.
    const std::vector<PairCase> cases = {
        {"ja", "jpn", true}, {"zh", "chi", true},   {"zh", "zho", true},  {"chi", "zho", true}, {"en", "eng", true},
        {"de", "ger", true}, {"deu", "ger", true},  {"fr", "fre", true},  {"JPN", "ja", true},  {"Zh", "CHI", true},
        {"ko", "kor", true}, {"jpn", "chi", false}, {"ja", "zh", false},  {"und", "und", true}, {"und", "en", false},
        {"xx", "xx", true},  {"xx", "xxx", false},  {"yue", "zh", false},
    };
    for (const PairCase& c : cases) EXPECT_EQ(sameLanguage(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(LanguageCodes, KeyIsTheTerminologyCode) {
    EXPECT_EQ(languageKey("chi"), "zho");
    EXPECT_EQ(languageKey("ZH"), "zho");
    EXPECT_EQ(languageKey("tib"), "bod");
    EXPECT_EQ(languageKey("Und"), "und");
}

}  // namespace
