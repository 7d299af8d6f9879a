// How many columns the console's window shows, so that a line redrawn in
// place never reaches the last column and wraps.
#pragma once

#include "screen/console.h"

// The window's width in columns; 0 when it is unknown or the record is not a
// real console. Cheap enough to ask before every redraw: a terminal's size is
// read again only after it reported a change.
int consoleColumns(const Console& c);
