#include "batch/convert.h"

#include <utility>

#include "base/formatting.h"
#include "batch/diagnose.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/part_file.h"
#include "system/process.h"
#include "system/temporary_name.h"

namespace {

const char* const outputMissing = "ffmpeg 报告成功，但没有找到输出文件";
const char* const outputEmpty = "输出文件大小为 0，转换失败（可能是源文件里没有音轨）";
const char* const stopped = "已中断";
const char* const partIsInput = "输出文件的临时名 %s 就是输入文件，请换一个输出文件名";
const char* const noTemporary = "无法创建临时输出文件: %s";

// Deletes the .part on every way out that did not land it.
struct partGuard {
    std::string path;
    bool landed = false;
    ~partGuard() {
        if (!landed) removeFile(path);
    }
};

}  // namespace

convertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const progressReceiver& onProgress, const echoSink& echo) {
    convertResult result;
    std::expected<temporaryOutput, std::string> temporary = temporaryFor(job.Output);
    if (!temporary) {
        result.err = formatText(noTemporary, temporary.error().c_str());
        return result;
    }
    // An input named like the output's temporary file is the user's: never
    // delete it or let FFmpeg write over it.
    if (!temporary->created && sameExistingFile(job.Input, temporary->path)) {
        result.err = formatText(partIsInput, temporary->path.c_str());
        return result;
    }
    partGuard part{temporary->path};
    // A .part left by a killed earlier run must never pass for this run's.
    if (!temporary->created) removeFile(part.path);
    const std::vector<std::string> args = job.ffmpegArgsWritingTo(part.path);

    auto started = std::chrono::steady_clock::now();
    auto child = startChild(ffmpegPath, args);
    if (!child) {
        result.err = child.error();
        result.notStarted = true;
        return result;
    }

    stderrFollower follower;
    follower.verbose = verbose;
    follower.onProgress = &onProgress;
    follower.echo = &echo;
    lineScanner scanner([&child](char* buffer, std::size_t size) { return child->readStderr(buffer, size); },
                        splitFFmpegLines, scanInitialSize, scanMaxLine);
    while (scanner.scan()) follower.line(scanner.token());

    // Reading stopped early: keep emptying the pipe so that the child never
    // blocks on it while we wait.
    if (scanner.tooLong()) {
        char discard[64 * 1024];
        while (child->readStderr(discard, sizeof discard) > 0) {
        }
    }
    childExit exit = child->wait();

    result.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    result.tail = std::move(follower.tail);
    result.notes = std::move(follower.notes);

    // Even a run that ended well just as the stop came is not kept: the
    // user stopped the batch before it was done.
    if (interrupted()) {
        result.interrupted = true;
        result.err = stopped;
        return result;
    }
    if (!exit.success()) {
        result.err = describeFailure(exit, result.tail);
        return result;
    }
    if (result.notes.outputUnfinished) {
        result.err = describeUnfinishedOutput(result.tail);
        return result;
    }
    auto info = fileStat(part.path);
    if (!info) {
        result.err = outputMissing;
        return result;
    }
    if (info->size == 0) {
        result.err = outputEmpty;
        return result;
    }
    auto landed = landPart(part.path, job.Output);
    part.landed = true;  // landPart deleted it on failure
    if (!landed) {
        result.err = landed.error();
        return result;
    }
    result.size = info->size;
    return result;
}
