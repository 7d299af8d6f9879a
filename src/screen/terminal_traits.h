// What a terminal is told beyond plain text, read from the environment once
// at start-up:
//   - NO_COLOR with any non-empty value: no colour at all;
//   - TERM=dumb (Emacs shells, some CI logs): no escape sequence of any kind;
//     the status line still redraws with "\r" and spaces;
//   - WT_SESSION (Windows Terminal, and WSL inside it) or ConEmuANSI=ON: the
//     batch's progress is also shown on the tab (OSC 9;4), but never on a
//     dumb terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct TerminalTraits {
    bool noColour = false;
    bool dumb = false;
    bool tabProgressOn = false;
};

// The variable's value; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

TerminalTraits terminalTraitsFrom(const EnvironmentLookup& env);

// The states of the tab's progress (OSC 9;4): none, normal, error.
enum : int {
    tabProgressNone = 0,
    tabProgressNormal = 1,
    tabProgressError = 2,
};

// ESC ] 9 ; 4 ; state ; percent BEL, the percentage held to 0..100.
std::string tabProgressSequence(int state, int percent);

// What ends a tab's progress; a plain literal, so a signal handler may write it.
inline constexpr std::string_view tabProgressEnd = "\x1b]9;4;0;0\x07";
