/*
 * Turns the events of the FFmpeg supply and of the batch into messages, a status line and the
 * window's state. batchStarted opens the window's progress and batchEnded closes it; within that,
 * each jobShown opens a bar that jobResult finishes. Both are optional and tested before use, so
 * an event outside its span draws nothing there. Messages go through line, which clears the shared
 * status line first.
 */
#include "app/console_reporter.h"

#include <string>

#include "app/job_lines.h"
#include "screen/console.h"
#include "screen/download_line.h"
#include "screen/status_line.h"
#include "screen/usage.h"

namespace {

int colorOf(Tone tone) {
    switch (tone) {
        case Tone::success: return colorGreen;
        case Tone::notice: return colorYellow;
        case Tone::error: return colorRed;
        case Tone::plain: break;
    }
    return colorReset;
}

}  // namespace

void ConsoleReporter::line(Tone tone, std::string_view text) {
    // A message is never glued onto a progress line: a download's line that
    // is still shown is over, and goes rather than come back below it.
    screenStatus().erase();
    if (tone == Tone::plain) {
        sayLine(text);
        return;
    }
    // The text is passed as an argument, so a percent sign in a file name is not read as a format.
    // The copy adds the ending zero that a string_view need not have.
    sayColor(colorOf(tone), "%s", std::string(text).c_str());
}

bool ConsoleReporter::canAsk() const { return stdConsole.isTerminal(); }

std::string ConsoleReporter::ask(std::string_view prompt) {
    stdConsole.print(prompt);
    return readLine();
}

void ConsoleReporter::pauseBeforeExit() { pauseIfNeeded(noPause); }

void ConsoleReporter::showUsage() { printUsage(); }

// The download's line follows the console as it was at start-up.
void ConsoleReporter::downloadProgress(std::int64_t done, std::int64_t total) {
    // The same test stands in downloadEnded, so a line is erased only where one could have been
    // drawn.
    if (!consoleAtStartUp()) return;
    screenStatus().show(downloadText(done, total));
}

void ConsoleReporter::downloadEnded() {
    if (!consoleAtStartUp()) return;
    screenStatus().erase(downloadEraseColumns);
}

void ConsoleReporter::batchStarted(int jobs) { window.emplace(jobs); }

void ConsoleReporter::jobHeader(const JobFacts& job) {
    for (const ShownLine& shown : jobHeaderLines(job)) line(shown.tone, shown.text);
}

void ConsoleReporter::jobShown(int k) {
    if (window) window->startJob(k);
    // Replaces any bar still there, so at most one job draws on the status line.
    bar.emplace(screenStatus());
}

void ConsoleReporter::progress(const Progress& p) {
    if (bar) bar->update(p);
    if (window) window->update(p.ratio());
}

// Above the job's progress line, never glued onto it.
void ConsoleReporter::ffmpegLines(std::string_view lines, long leftOut) {
    if (leftOut == 0) {
        screenStatus().printAbove(lines);
        return;
    }
    // The note is joined to the lines and printed in one call, so it stays right below them.
    screenStatus().printAbove(std::string(lines) + leftOutLinesNote(leftOut));
}

void ConsoleReporter::jobResult(const JobFacts&, const JobOutcome& outcome) {
    // The bar is finished and dropped before the result is printed, so it cannot draw again below
    // the result.
    if (bar) bar->finish();
    bar.reset();
    // A job that never started counts as failed for the window too; other ends leave its state
    // alone.
    const bool failed = outcome.end == JobOutcome::End::failed || outcome.end == JobOutcome::End::notStarted;
    if (failed && window) window->failed();
    for (const ShownLine& shown : jobResultLines(outcome)) line(shown.tone, shown.text);
}

void ConsoleReporter::batchEnded() {
    // A job that ended without a jobResult would still have its bar here.
    bar.reset();
    window.reset();
}
