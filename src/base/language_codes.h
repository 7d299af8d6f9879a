// Language codes as containers tag sound tracks: ISO 639 two-letter codes
// and the three-letter ones (terminology and bibliographic) name the same
// language, so ja = jpn and zh = chi = zho.
#pragma once

#include <string>
#include <string_view>

// The one spelling every code of a language shares (the three-letter
// terminology code, lower case); an unknown code in lower case.
std::string languageKey(std::string_view code);

// Whether two codes name the same language, without regard to letter case.
bool sameLanguage(std::string_view a, std::string_view b);
