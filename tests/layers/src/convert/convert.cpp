/*
 * Adds a fixed 12 for the run to the doubled size: 1 gives 14.
 */
#include "convert/convert.h"

#include "base/text.h"
#include "ffmpeg/run.h"

int convertedWidth(int size) { return textWidth(size) + runWidth(); }
