/*
 * Joins a program path and its arguments into one command line, quoting each argument only where
 * splitting would otherwise change it.
 */
#include "system/windows_command_line.h"

std::string quoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    // The length of the current run of backslashes, held back until the next character shows
    // whether they must be doubled.
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: then each is doubled, and
        // one more escapes the quote itself.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::expected<std::string, std::string> windowsCommandLine(std::string_view program,
                                                           const std::vector<std::string>& args) {
    if (program.find('"') != std::string_view::npos) {
        return std::unexpected("程序路径里不能有双引号: " + std::string(program));
    }
    std::string line = "\"" + std::string(program) + "\"";
    for (const std::string& arg : args) {
        line += ' ';
        line += quoteArgument(arg);
    }
    return line;
}
