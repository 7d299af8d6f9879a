/*
 * Doubles the file width of 6, so the result is a constant 12.
 */
#include "ffmpeg/run.h"

#include "system/files.h"

int runWidth() { return fileWidth() * 2; }
