/*
 * Keeps title, taskbar button and tab in step with a batch, from the constructor through startJob,
 * update and failed to end. The last percentage and tab state sent are remembered, so a report
 * that changes neither costs no title or tab call. With jobs at zero or below, nothing is shown
 * and nothing is restored.
 */
#include "screen/window_progress.h"

#include <algorithm>
#include <cmath>

#include "base/formatting.h"
#include "base/names.h"
#include "screen/terminal_traits.h"

std::string toolTitle() { return std::string(programName) + " " + std::string(programVersion) + " - 视频转 M4A"; }

std::string batchTitle(int k, int n, double ratio, std::string_view base) {
    if (ratio < 0) return formatText("[%d/%d] ", k, n) + std::string(base);
    const int percent = static_cast<int>(std::floor(ratio * 100));
    return formatText("[%d/%d] %d%% - ", k, n, percent) + std::string(base);
}

WindowProgress::WindowProgress(int n, const Console& screen)
    : out(&screen), baseTitle(toolTitle()), jobs(n), button(openConsoleTaskbar(screen)) {
    if (jobs > 0) showOnTab(tabProgressNormal, 0);
}

void WindowProgress::showOnTab(int state, int percent) {
    // Progress reports come far more often than the percentage changes.
    if (state == tabState && percent == tabPercent) return;
    tabState = state;
    tabPercent = percent;
    out->tabProgress(state, percent);
}

void WindowProgress::startJob(int k) {
    job = k;
    // No real percentage is -2, so the update below sends the new job's title even if the last
    // title had no percentage either.
    shownPercent = -2;
    update(-1);
}

void WindowProgress::update(double ratio) {
    if (ended || jobs <= 0) return;
    // Only a new percentage is worth a title call.
    const int percent = ratio < 0 ? -1 : static_cast<int>(std::floor(ratio * 100));
    if (percent != shownPercent) {
        shownPercent = percent;
        out->title(batchTitle(job, jobs, ratio, baseTitle));
    }
    // Jobs before this one count as whole: job 3 of 10 at 0.5 gives done 2.5 and 25 percent on the
    // tab. An unknown length counts as 0.
    const double done = (job - 1) + (ratio < 0 ? 0 : std::min(ratio, 1.0));
    showTaskbarProgress(button.get(), done / jobs);
    showOnTab(tabProgressNormal, static_cast<int>(std::floor(done / jobs * 100)));
}

void WindowProgress::failed() {
    if (ended || jobs <= 0) return;
    showTaskbarError(button.get());
    // The percentage stays where it was; the next update sends the normal state again.
    showOnTab(tabProgressError, std::max(tabPercent, 0));
}

void WindowProgress::end() {
    if (ended || jobs <= 0) return;
    // From here on later calls, the destructor's end among them, return at once.
    ended = true;
    clearTaskbar(button.get());
    button.reset();
    showOnTab(tabProgressNone, 0);
    restoreTitle(*out, baseTitle);
}

void restoreTitle(const Console& out, std::string_view base) { out.title(base); }
