/*
 * Writes a text and a newline to standard output; the text must not be null.
 */
#include "screen/say.h"

#include <cstdio>

void sayLine(const char* text) {
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
}
