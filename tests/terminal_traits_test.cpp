/*
 * Checks what is read from environment variables about a terminal, and the escape sequence that
 * shows progress on its tab. The environment is a map behind a lookup function, so the tests
 * neither read nor change the real one. Each row gives the variables and the three traits expected
 * from them together.
 */
#include "screen/terminal_traits.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    // The map is captured by value because the lambda outlives the parameter. An absent name gives
    // nullopt, which keeps it apart from a variable set to empty.
    return [variables](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(TerminalTraits, ReadFromTheEnvironment) {
    struct Row {
        std::map<std::string, std::string> env;
        bool noColour, dumb, tabProgressOn;
    };
    const Row rows[] = {
        {{}, false, false, false},
        {{{"TERM", "xterm-256color"}}, false, false, false},
        {{{"NO_COLOR", "1"}}, true, false, false},
        {{{"NO_COLOR", "anything"}}, true, false, false},
        {{{"NO_COLOR", ""}}, false, false, false},  // set but empty counts as unset
        {{{"TERM", "dumb"}}, false, true, false},
        {{{"TERM", "dumber"}}, false, false, false},
        {{{"WT_SESSION", "0f7c8a66-3b0e-4b8a-9d0c-1c1a8f4e2d11"}}, false, false, true},
        {{{"WT_SESSION", ""}}, false, false, false},
        {{{"ConEmuANSI", "ON"}}, false, false, true},
        {{{"ConEmuANSI", "OFF"}}, false, false, false},
        {{{"WT_SESSION", "x"}, {"TERM", "dumb"}}, false, true, false},  // a dumb terminal takes no escape
        {{{"ConEmuANSI", "ON"}, {"NO_COLOR", "1"}}, true, false, true},
    };
    for (const Row& r : rows) {
        std::string shown;
        // The variables are joined into the failure message, since the rows share the same check
        // lines.
        for (const auto& [name, value] : r.env) shown += name + "=" + value + " ";
        const TerminalTraits traits = terminalTraitsFrom(environmentOf(r.env));
        EXPECT_EQ(traits.noColour, r.noColour) << shown;
        EXPECT_EQ(traits.dumb, r.dumb) << shown;
        EXPECT_EQ(traits.tabProgressOn, r.tabProgressOn) << shown;
    }
}

// The sequence carries a state, 1 for normal and 2 for error, then the percentage. Values outside
// 0 to 100 are brought to the nearest end, so 130 is sent as 100 and -3 as 0.
TEST(TerminalTraits, TabProgressSequence) {
    EXPECT_EQ(tabProgressSequence(tabProgressNormal, 45), "\x1b]9;4;1;45\x07");
    EXPECT_EQ(tabProgressSequence(tabProgressError, 100), "\x1b]9;4;2;100\x07");
    EXPECT_EQ(tabProgressSequence(tabProgressNormal, 130), "\x1b]9;4;1;100\x07");
    EXPECT_EQ(tabProgressSequence(tabProgressNormal, -3), "\x1b]9;4;1;0\x07");
    EXPECT_EQ(tabProgressSequence(tabProgressNone, 0), tabProgressEnd);
}

}  // namespace
