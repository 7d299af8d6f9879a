// The progress line of a download, shown on the status line.
#pragma once

#include <cstdint>

#include "screen/status_line.h"

// "      下载中 <size>      " without a known length (total <= 0), else with
// the percentage and both sizes, as status-line parts in their dropping
// order: the trailing fill goes first, then the total, the bytes done, the
// indent and the label; the percentage (or, without a length, the bytes
// done) stays longest.
StatusText downloadText(std::int64_t done, std::int64_t total);

// Columns the end of a download always blanks: wider than any download line.
inline constexpr int downloadEraseColumns = 60;
