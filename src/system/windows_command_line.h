// A Windows command line from a program path and an argument vector, quoted
// so that the C runtime's splitting (and CommandLineToArgvW) gives back
// exactly those arguments: the program between double quotes; an argument
// that is empty or holds a space, tab, line feed, vertical tab or double
// quote between double quotes, with each double quote escaped by a
// backslash and the backslashes before a double quote or before the closing
// quote doubled; any other argument as it is. Texts are UTF-8.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

std::string quoteArgument(std::string_view argument);

// Fails for a program path holding a double quote, which no Windows path
// can, and which the runtime's splitting of the program name cannot carry.
std::expected<std::string, std::string> windowsCommandLine(std::string_view program,
                                                           const std::vector<std::string>& args);
