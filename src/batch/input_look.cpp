/*
 * Runs one child process to its end and turns its output into a LookResult. Each trimmed line that
 * is not blank goes to InputListing and into a short tail of recent lines. The exit status is used
 * only when no input was listed.
 */
#include "batch/input_look.h"

#include <utility>

#include "base/line_scanner.h"
#include "base/text.h"
#include "batch/convert.h"
#include "batch/diagnose.h"
#include "system/process.h"

LookResult lookAtInput(const std::string& ffmpegPath, const Job& job) {
    LookResult result;
    auto child = startChild(ffmpegPath, job.lookArgs());
    if (!child) {
        result.err = child.error();
        result.notStarted = true;
        return result;
    }
    InputListing listing;
    std::vector<std::string> tail;
    LineScanner scanner([&child](char* buffer, std::size_t size) { return child->readPipe(buffer, size); },
                        splitFFmpegLines, scanInitialSize, scanMaxLine);
    while (scanner.scan()) {
        std::string_view line = trimSpace(scanner.token());
        if (line.empty()) continue;
        listing.line(line);
        if (tail.size() == tailLines) tail.erase(tail.begin());
        tail.emplace_back(line);
    }
    // An overlong line ends the scan while the child may still be writing. The rest is read and
    // dropped, since a child blocked on a full pipe would never exit for wait().
    if (scanner.tooLong()) {
        char discard[64 * 1024];
        while (child->readPipe(discard, sizeof discard) > 0) {
        }
    }
    ChildExit exit = child->wait();
    result.tail = std::move(tail);
    if (!listing.sawInput) {
        result.err = describeFailure(exit, result.tail);
        return result;
    }
    result.tracks = std::move(listing.tracks);
    return result;
}
