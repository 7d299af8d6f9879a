// What a terminal shows after the bytes a program wrote to it, through the
// screen emulator pyte (screen_rows.py): the rows, trailing blanks removed.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> screenRows(const std::string& transcript, int columns);

// The rows joined, each ended by "\n": for failure messages.
std::string joinedRows(const std::vector<std::string>& rows);
