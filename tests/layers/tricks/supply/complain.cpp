/*
 * Writes a text to standard error as it stands, adding no newline.
 */
#include <cstdio>

void complain(const char* why) { std::fputs(why, stderr); }
