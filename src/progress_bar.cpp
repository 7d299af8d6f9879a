/*
 * Redraws one job's progress on a single console line. update drops reports that come too soon,
 * draw prints the line, and finish blanks it. lastWidth links them: it tells draw and finish how
 * many columns to cover.
 */
#include "progress_bar.h"

#include <string>

#include "display.h"

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);

}  // namespace

progressBar newProgressBar(const console& out) {
    progressBar bar;
    bar.enabled = out.isConsole;
    bar.out = &out;
    return bar;
}

void progressBar::update(const progress& p) {
    if (!enabled) return;
    const clock::time_point t = now();
    // The first report always draws, since lastDraw is still empty.
    if (p.ratio() < 1 && lastDraw && t - *lastDraw < redrawInterval) return;
    lastDraw = t;
    draw(p);
}

void progressBar::draw(const progress& p) {
    const double r = p.ratio();
    std::string line;
    if (r < 0) {
        line = formatText("      已转换 %s  %s", fmtDur(p.current).c_str(), p.speed.c_str());
    } else {
        // With 26 cells, a ratio of 0.5 gives 13 '#' and 13 '.'; draw relies on a ratio of at most
        // 1.
        const int filled = static_cast<int>(width * r);
        const std::string cells = std::string(filled, '#') + std::string(width - filled, '.');
        line = formatText("      [%s] %5.1f%%  %s/%s  %s", cells.c_str(), 100 * r, fmtDur(p.current).c_str(),
                          fmtDur(p.total).c_str(), p.speed.c_str());
    }
    line.erase(line.find_last_not_of(' ') + 1);

    const int w = dispWidth(line);
    // Going from 60 columns to 55 adds 5 blanks, and lastWidth stays 60.
    const int pad = w < lastWidth ? lastWidth - w : 0;
    out->Print("\r" + line + std::string(pad, ' '));
    lastWidth = w + pad;
}

void progressBar::finish() {
    if (!enabled || lastWidth == 0) return;
    out->Print("\r" + std::string(lastWidth, ' ') + "\r");
    lastWidth = 0;
}
