/*
 * Reduces a language code to one shared spelling by a linear search through a table, so two codes
 * are compared by comparing their keys.
 */
#include "base/language_codes.h"

#include "base/text.h"

namespace {

struct LanguageRow {
    std::string_view two, terminology, bibliographic;
};

constexpr LanguageRow languageTable[] = {
#include "base/language_table.inc"
};

}  // namespace

std::string languageKey(std::string_view code) {
    std::string lower = toLowerASCII(code);
    for (const LanguageRow& row : languageTable) {
        // An empty bibliographic column is passed over, so an empty code can't match through it.
        if (lower == row.two || lower == row.terminology ||
            (!row.bibliographic.empty() && lower == row.bibliographic)) {
            return std::string(row.terminology);
        }
    }
    return lower;
}

bool sameLanguage(std::string_view a, std::string_view b) { return languageKey(a) == languageKey(b); }
