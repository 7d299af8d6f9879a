/*
 * Declares the printing of one line; callers leave out the newline.
 */
#pragma once

void sayLine(const char* text);
