/*
 * Feeds a child's standard error to a handler line by line; the end of output, a stop and an
 * overlong line all lead to child.wait().
 */
#include "ffmpeg/ffmpeg_run.h"

#include "base/line_scanner.h"
#include "ffmpeg/ffmpeg_stderr.h"

FollowedChild followChild(ChildProcess& child, const StderrLineHandler& handler) {
    FollowedChild followed;
    LineScanner scanner([&child](char* buffer, std::size_t size) { return child.readPipe(buffer, size); },
                        splitFFmpegLines, scanInitialSize, scanMaxLine);
    while (scanner.scan()) {
        if (handler(scanner.token()) == Reading::stopChild) {
            child.stop();
            followed.stopped = true;
            break;
        }
    }
    if (scanner.tooLong()) {
        char discard[64 * 1024];
        // The condition does the reading, until readPipe returns 0 or less.
        while (child.readPipe(discard, sizeof discard) > 0) {
        }
    }
    followed.exit = child.wait();
    return followed;
}
