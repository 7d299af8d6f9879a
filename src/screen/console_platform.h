// What the console needs from the system; console_posix.cpp and
// console_windows.cpp supply it.
#pragma once

#include <cstdint>
#include <string_view>

// Process-wide set-up before the console is made.
void platformStartUp();

// The handle of standard output when it is a real console, else 0.
std::intptr_t stdOutputConsole();

// Writes the text to the console in one call; false when it did not arrive.
bool platformWriteConsole(std::intptr_t h, std::string_view text);

// Sets the colour for the code (an unknown code selects the reset colour).
void platformSetColor(std::intptr_t h, int code);

void platformSetTitle(std::intptr_t h, std::string_view text);

// True where colours and the title are escape sequences in the text (a
// terminal), false where they are calls of the console.
bool platformUsesEscapes();

// Writes an OSC 9;4 sequence so that the terminal takes it as one; false
// where the console cannot pass it on. Async-signal-safe on POSIX.
bool platformTabProgress(std::intptr_t h, std::string_view sequence);

// Sets the start-up colour again if a colour was set since, and the title
// from before the first platformSetTitle; async-signal-safe on POSIX.
void platformRestoreConsole(std::intptr_t h);

// True when this process is the only one attached to the console.
bool platformAlone(std::intptr_t h);

// True where files dropped on the program's icon arrive as its arguments.
bool platformTakesDroppedFiles();

// Writes the bytes unchanged to the file descriptor; the outcome is ignored.
void writeBytes(int fd, std::string_view bytes);

// Reads up to size bytes; 0 at the end of input, negative on an error.
long readBytes(int fd, char* buffer, std::size_t size);
