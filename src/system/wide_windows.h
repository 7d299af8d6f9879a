// Texts and paths as the Windows wide-character calls take them, and the
// system's own error texts. The tool's texts stay UTF-8; only these calls
// see UTF-16.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to UTF-16 (invalid bytes as U+FFFD; a NUL stays a unit 0).
std::wstring wide(std::string_view text);

// UTF-16 to UTF-8 (an unpaired surrogate as U+FFFD).
std::string narrow(std::wstring_view text);

// The path for a file-system call: unchanged while short enough for every
// call; a longer one made absolute with the "\\?\" prefix (or "\\?\UNC\"),
// which lifts the 260-character limit on every Windows version.
std::wstring systemPath(std::string_view path);

// The path without a "\\?\" or "\\?\UNC\" prefix, as users write it.
std::wstring withoutLongPrefix(std::wstring path);

// The message a module holds for a code (nullptr: the system's own table),
// in the user's language, without its line end; empty when it has none.
std::wstring moduleMessage(unsigned long code, void* module = nullptr);

// The system's message for an error code, in the user's language. Its "%1"
// becomes insert (the file or thing the call was about); without one, and
// for any other insert, it is left out. No "%" insert is ever shown.
std::string systemErrorText(unsigned long code, std::string_view insert = {});

// The error text of a call that failed with code: "<operation>: " and the
// system's message.
std::string failure(std::string_view operation, unsigned long code);

// The same for a call about a file or a program: "<operation> <subject>: "
// and the system's message, whose "%1" becomes insert.
std::string failure(std::string_view operation, std::string_view subject, unsigned long code,
                    std::string_view insert = {});
