/*
 * Calls a template whose body is not visible here, so linking needs an int instance from
 * elsewhere.
 */
#include "base/widths.h"

int threeWide() { return widthOf(3); }
