// The manual page (res/sorbelitune.1.in) and the usage text name the same
// options, so that neither can drift from the other.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "captured_console.h"
#include "screen/usage.h"

namespace {

// The options named in `text`: words that start with "-" and a letter.
void addOptionsIn(const std::string& text, std::set<std::string>& options) {
    static const std::regex option("(?:^|[\\s\",])(-[a-z][a-z-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) options.insert((*it)[1]);
}

// The options of the usage text's "选项:" block, from each line's option
// column (what comes before the description).
std::set<std::string> usageOptions() {
    CapturedConsole screen(false);
    printUsage();
    std::istringstream lines(screen.take());
    std::set<std::string> options;
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "选项:") {
            inBlock = true;
        } else if (inBlock && line.empty()) {
            break;
        } else if (inBlock) {
            addOptionsIn(line.substr(0, line.find("  ", 2)), options);
        }
    }
    return options;
}

// The options of the page's 选项 section: the tag line after each .TP.
std::set<std::string> pageOptions() {
    std::ifstream page(MANUAL_PAGE_SOURCE);
    std::set<std::string> options;
    bool inSection = false, tagNext = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH")) {
            inSection = line == ".SH 选项";
        } else if (inSection && line == ".TP") {
            tagNext = true;
        } else if (tagNext) {
            tagNext = false;
            line = std::regex_replace(line, std::regex("\\\\f[BIRP]"), "");
            addOptionsIn(std::regex_replace(line, std::regex("\\\\-"), "-"), options);
        }
    }
    return options;
}

TEST(ManualPage, NamesEveryOptionOfTheUsageText) {
    std::set<std::string> expected = usageOptions();
    ASSERT_TRUE(expected.contains("-bitrate") && expected.contains("-version"));
    // The usage text is what -h and -help print; the page names them too.
    expected.insert({"-h", "-help"});
    EXPECT_EQ(pageOptions(), expected);
}

}  // namespace
