/*
 * Turns environment values, read through a lookup the caller passes in, into display flags, and
 * builds the escape sequence for tab progress.
 */
#include "screen/terminal_traits.h"

#include <algorithm>

#include "base/formatting.h"

TerminalTraits terminalTraitsFrom(const EnvironmentLookup& env) {
    TerminalTraits traits;
    const auto noColour = env("NO_COLOR");
    traits.noColour = noColour && !noColour->empty();
    // An unset variable is nullopt, which never equals a literal, so dumb stays false.
    traits.dumb = env("TERM") == "dumb";
    const bool windowsTerminal = !env("WT_SESSION").value_or("").empty();
    const bool conEmu = env("ConEmuANSI") == "ON";
    traits.tabProgressOn = (windowsTerminal || conEmu) && !traits.dumb;
    return traits;
}

std::string tabProgressSequence(int state, int percent) {
    return formatText("\x1b]9;4;%d;%d\x07", state, std::clamp(percent, 0, 100));
}
