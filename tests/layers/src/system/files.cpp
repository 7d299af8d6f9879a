/*
 * Gives the text width of a fixed length of 3, which is 6.
 */
#include "system/files.h"

#include "base/text.h"

int fileWidth() { return textWidth(3); }
