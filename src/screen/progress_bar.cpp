/*
 * Turns a job's progress into ranked parts and hands them to the status line, which fits and draws
 * them. update limits how often that happens, and finish takes the line away.
 */
#include "screen/progress_bar.h"

#include <string>

#include "base/formatting.h"

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);

// Dropping ranks: the higher goes first when the line does not fit.
namespace barRank {
enum : int { keep = 0, dropPosition = 1, dropIndent = 2, dropLength = 3, dropSpeed = 4, dropCells = 5 };
}

}  // namespace

StatusText progressText(const Progress& p, int cells) {
    const double r = p.ratio();
    StatusText line;
    line.parts.push_back({"      ", barRank::dropIndent});
    if (r < 0) {
        line.parts.push_back({"已转换 ", barRank::dropPosition});
        line.parts.push_back({fmtDur(p.current), barRank::keep});
    } else {
        // Rounded down, so the bar is full only at the end: 26 cells at 0.99 give 25.74, thus 25
        // '#' and one '.'. The subtraction below relies on a ratio of at most 1.
        const auto filled = static_cast<std::size_t>(cells * r);
        line.parts.push_back(
            {"[" + std::string(filled, '#') + std::string(static_cast<std::size_t>(cells) - filled, '.') + "] ",
             barRank::dropCells});
        line.parts.push_back({formatText("%5.1f%%", 100 * r), barRank::keep});
        line.parts.push_back({"  " + fmtDur(p.current), barRank::dropPosition});
        line.parts.push_back({"/" + fmtDur(p.total), barRank::dropLength});
    }
    // An empty speed leaves no trailing spaces.
    if (!p.speed.empty()) line.parts.push_back({"  " + p.speed, barRank::dropSpeed});
    return line;
}

void ProgressBar::update(const Progress& p) {
    // A default-made bar has a null line; enabled being false keeps it from being used.
    if (!enabled) return;
    const Clock::time_point t = now();
    // The first report draws because lastDraw is empty. An unknown length has a negative ratio, so
    // it is held to the interval too.
    if (p.ratio() < 1 && lastDraw && t - *lastDraw < redrawInterval) return;
    lastDraw = t;
    draw(p);
}

void ProgressBar::draw(const Progress& p) { line->show(progressText(p, width)); }

void ProgressBar::finish() {
    if (!enabled) return;
    line->erase();
}
