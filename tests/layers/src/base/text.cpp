/*
 * Doubles a length to get a width; the other widths are built on this.
 */
#include "base/text.h"

int textWidth(int length) { return 2 * length; }
