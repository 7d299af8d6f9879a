// The usage text, printed line by line with sayLine.
#pragma once

#include <string_view>

// The help: what the tool does, its options and examples; the descriptions
// line up in display columns.
void printUsage();
