#include "convert/convert.h"

#include <utility>

#include "base/formatting.h"
#include "base/paths.h"
#include "convert/convert_endings.h"
#include "convert/frame_grab.h"
#include "convert/job_end.h"
#include "convert/job_runs.h"
#include "convert/run_args.h"
#include "convert/run_executor.h"
#include "convert/runs_so_far.h"
#include "convert/split_convert.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/land_together.h"
#include "system/part_file.h"
#include "system/temporary_name.h"

namespace {

const char* const partIsInput = "输出文件的临时名 %s 就是输入文件，请换一个输出文件名";
const char* const writesOverInput = "按章节分开后的文件 %s 就是输入文件，请用 -d 换一个输出目录";

// The files a job's runs write; each that was not moved into place is
// removed on every way out.
struct JobFiles {
    RunFiles paths;
    bool shortPart = false;  // the part's short name was made here
    FrameFile picture;

    JobFiles() = default;
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;
    ~JobFiles() {
        for (const std::string& path : paths.parts) removeFile(path);
        if (!paths.part.empty()) removeFile(paths.part);
        if (!paths.covered.empty()) removeFile(paths.covered);
    }
};

// A temporary file for output that is never the user's input; a file left
// there by a killed earlier run must never pass for this run's.
std::expected<TemporaryOutput, std::string> temporaryBeside(const Job& job, const std::string& output,
                                                            const char* isInput) {
    std::expected<TemporaryOutput, std::string> temporary = temporaryFor(output);
    if (!temporary) return std::unexpected(formatText(noTemporary, temporary.error().c_str()));
    if (!temporary->created && sameExistingFile(job.input, temporary->path)) {
        return std::unexpected(formatText(isInput, temporary->path.c_str()));
    }
    if (!temporary->created) removeFile(temporary->path);
    return temporary;
}

std::expected<void, std::string> preparePart(const Job& job, JobFiles& files) {
    if (!files.paths.part.empty()) {
        // What a run wrote must never pass for a later run's; a short name
        // made here stays taken, empty.
        if (files.shortPart) {
            (void)createTruncate(files.paths.part, 0644);
        } else {
            removeFile(files.paths.part);
        }
        return {};
    }
    auto temporary = temporaryBeside(job, job.output, partIsInput);
    if (!temporary) return std::unexpected(temporary.error());
    files.paths.part = temporary->path;
    files.shortPart = temporary->created;
    return {};
}

std::expected<void, std::string> prepareParts(const Job& job, const JobSoFar& soFar, JobFiles& files) {
    if (!files.paths.parts.empty()) return {};
    const std::optional<SplitSource> source = splitSourceSoFar(job, soFar);
    for (const ChapterFile& file : source->files) {
        const std::string& output = file.output;
        if (sameExistingFile(job.input, output)) return std::unexpected(formatText(writesOverInput, output.c_str()));
        auto temporary = temporaryBeside(job, output, writesOverInput);
        if (!temporary) return std::unexpected(temporary.error());
        files.paths.parts.push_back(temporary->path);
    }
    return {};
}

// The finished output's companion with its cover, a new short name beside it.
std::optional<std::string> prepareCovered(const Job& job, JobFiles& files) {
    if (!files.paths.covered.empty()) removeFile(files.paths.covered);
    files.paths.covered.clear();
    auto target = createUnique(dirName(job.output), shortTemporaryPattern, 0644);
    if (!target) return target.error();
    files.paths.covered = target->path;
    return std::nullopt;
}

// Makes what a run writes. A failure that ends the job is an error; one the
// run can live without (its picture file, say) is why the run never ran.
std::expected<std::optional<std::string>, std::string> prepare(const Job& job, const JobSoFar& soFar, const Run& run,
                                                               JobFiles& files) {
    switch (run.kind) {
        case RunKind::convert: {
            auto part = preparePart(job, files);
            if (!part) return std::unexpected(part.error());
            return std::nullopt;
        }
        case RunKind::split: {
            auto parts = prepareParts(job, soFar, files);
            if (!parts) return std::unexpected(parts.error());
            return std::nullopt;
        }
        case RunKind::addCover: return prepareCovered(job, files);
        default: break;
    }
    const std::string extension = pictureExtension(run);
    if (extension.empty()) return std::nullopt;
    files.picture.make(extension);
    files.paths.picture = files.picture.path;
    if (files.picture.path.empty()) return std::optional<std::string>("no file for the picture");
    return std::nullopt;
}

std::vector<std::string> writtenBy(const Run& run, const RunFiles& files) {
    switch (run.kind) {
        case RunKind::convert: return {files.part};
        case RunKind::split: return files.parts;
        case RunKind::addCover: return {files.covered};
        case RunKind::frame:
        case RunKind::darkFrame:
        case RunKind::ownPicture: return {files.picture};
        case RunKind::list: break;
    }
    return {};
}

RunRequest requestFor(const Job& job, const JobSoFar& soFar, const Run& run, const RunFiles& files) {
    RunRequest request{runArgs(job, soFar, run, files), run.kind == RunKind::convert || run.kind == RunKind::split};
    if (run.judged) {
        request.judge = [job, run](const InputFacts& facts) { return runStillWanted(job, run, facts); };
        request.rejudgedOnMapping = rejudgedOnMapping(run);
    }
    request.writes = writtenBy(run, files);
    return request;
}

// The failure of a job whose files could not be made: a whole output shows
// the command it was to run.
ConvertResult notPrepared(const Job& job, const Run& run, std::string why) {
    ConvertResult result;
    endWith(result, ConvertOutcome::failed, std::move(why));
    if (run.kind == RunKind::convert) result.command = job.shellCommand();
    return result;
}

// Starts the runs together and records how each went, or says why the job
// cannot go on.
std::optional<ConvertResult> runStep(const std::string& ffmpegPath, const Job& job, const std::vector<Run>& runs,
                                     const RunSinks& sinks, JobFiles& files, JobSoFar& soFar) {
    std::vector<RunRequest> requests;
    std::vector<std::size_t> started;
    std::vector<RunResult> outcomes(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        auto made = prepare(job, soFar, runs[i], files);
        if (!made) return notPrepared(job, runs[i], made.error());
        if (*made) {
            outcomes[i].notRun = **made;
            outcomes[i].started = outcomes[i].ended = std::chrono::steady_clock::now();
            continue;
        }
        requests.push_back(requestFor(job, soFar, runs[i], files.paths));
        started.push_back(i);
    }
    std::vector<RunResult> ran = executeRuns(ffmpegPath, requests, sinks);
    for (std::size_t k = 0; k < started.size(); ++k) outcomes[started[k]] = std::move(ran[k]);
    for (std::size_t i = 0; i < runs.size(); ++i) soFar.done.push_back({runs[i], std::move(outcomes[i])});
    soFar.interrupted = interrupted();
    return std::nullopt;
}

// Moves the finished files into place: one output alone, a split's all
// together or none.
ConvertResult landed(JobEnd end, JobFiles& files) {
    ConvertResult result = std::move(end.result);
    if (end.land.empty()) return result;
    std::expected<void, std::string> moved;
    if (end.land.size() == 1) {
        moved = landPart(end.land.front().first, end.land.front().second);
    } else {
        std::vector<Landing> landings;
        for (const auto& [part, output] : end.land) landings.push_back({part, output});
        moved = landTogether(landings);
    }
    // Landed, or deleted by the landing on failure; the rest are ours to remove.
    for (const auto& landing : end.land) {
        std::erase(files.paths.parts, landing.first);
        if (landing.first == files.paths.part) files.paths.part.clear();
        if (landing.first == files.paths.covered) files.paths.covered.clear();
    }
    if (!moved) {
        endWith(result, ConvertOutcome::failed, moved.error());
        result.size = 0;
    }
    return result;
}

}  // namespace

ConvertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const ProgressReceiver& onProgress, const EchoSink& echo) {
    const RunSinks sinks{verbose, &onProgress, &echo};
    JobFiles files;
    JobSoFar soFar;
    if (job.music) soFar.pictureFile = coverPictureFor(job.input);
    soFar.interrupted = interrupted();
    for (std::vector<Run> runs = nextRuns(job, soFar); !runs.empty(); runs = nextRuns(job, soFar)) {
        if (auto failed = runStep(ffmpegPath, job, runs, sinks, files, soFar)) return std::move(*failed);
    }
    return landed(jobEnd(job, soFar, files.paths), files);
}
