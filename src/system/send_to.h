// The program's entry in Explorer's "发送到" (Send To) menu: a shortcut in
// the user's SendTo folder that starts the running program with the
// selected files, which then arrive as a drop on its icon does (a console of
// its own, every file an input). Only Windows has the menu.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#ifdef _WIN32
inline constexpr bool sendToMenuOffered = true;
#else
inline constexpr bool sendToMenuOffered = false;
#endif

// The shortcut's file name, which is what the menu shows (without ".lnk").
inline constexpr std::string_view sendToShortcutName = "转为 M4A (sorbelitune).lnk";

// Makes the shortcut, or makes it anew when it is there (the program may
// have moved since): pointing at the running program, with its icon. Gives
// the shortcut's full path.
std::expected<std::string, std::string> addSendToEntry();

struct RemovedSendToEntry {
    std::string path;
    bool existed = false;
};

// Deletes the shortcut; not finding one is no failure.
std::expected<RemovedSendToEntry, std::string> removeSendToEntry();
