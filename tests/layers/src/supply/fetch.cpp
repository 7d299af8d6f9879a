/*
 * Adds one to the file width of 6, which gives 7.
 */
#include "supply/fetch.h"

#include "system/files.h"

int fetchedSize() { return fileWidth() + 1; }
