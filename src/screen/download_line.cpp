/*
 * Builds the download line as ranked parts and draws nothing itself; the status line drops parts
 * by these ranks when the console is narrow.
 */
#include "screen/download_line.h"

#include "base/formatting.h"

namespace {

// Dropping ranks: the higher goes first when the line does not fit.
namespace downloadRank {
enum : int { keep = 0, dropLabel = 1, dropIndent = 2, dropDone = 3, dropTotal = 4, dropFill = 5 };
}

}  // namespace

StatusText downloadText(std::int64_t done, std::int64_t total) {
    StatusText line;
    line.fillsItself = true;
    line.parts.push_back({"      ", downloadRank::dropIndent});
    line.parts.push_back({"下载中 ", downloadRank::dropLabel});
    if (total <= 0) {
        line.parts.push_back({humanSize(done), downloadRank::keep});
    } else {
        const double percent = static_cast<double>(done) / static_cast<double>(total) * 100;
        // Padded to five characters before the sign, so 25 of 200 gives " 12.5%" and the sizes
        // after it stay in place up to 100.0%.
        line.parts.push_back({formatText("%5.1f%%", percent), downloadRank::keep});
        line.parts.push_back({"  " + humanSize(done), downloadRank::dropDone});
        line.parts.push_back({" / " + humanSize(total), downloadRank::dropTotal});
    }
    // These blanks cover the end of a slightly longer previous line, as fillsItself promises.
    line.parts.push_back({"      ", downloadRank::dropFill});
    return line;
}
