// What getting FFmpeg reports besides messages and questions: the progress
// of a download.
#pragma once

#include <cstdint>

#include "base/reporter.h"

struct SupplyReporter : virtual Reporter {
    // Bytes of the archive received so far, of total (-1: the length is unknown).
    virtual void downloadProgress(std::int64_t done, std::int64_t total) = 0;
    // The download is over, done or not: its progress goes.
    virtual void downloadEnded() = 0;
};
