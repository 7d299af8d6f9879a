// The folders a batch writes into, made ready before the first job, so that
// no FFmpeg runs for an output that could never be saved: a missing folder is
// made with its parents (the -d folder, a folder below it, the folder of an
// -o target); an existing one is tried with a short-lived file of its own.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "base/reporter.h"
#include "batch/options.h"
#include "convert/job.h"

// How a folder is made ready: made if missing, then tried. The error is the
// red line's reason.
enum class FolderProblem { none, cannotMake, notWritable };
struct FolderCheck {
    FolderProblem problem = FolderProblem::none;
    std::string reason;  // for cannotMake: why the system refused (failureReason)
};
using FolderPreparer = std::function<FolderCheck(const std::string& folder)>;

// The file system's own: createDirs, then dirWritable.
FolderCheck prepareFolder(const std::string& folder);

// Each distinct folder of the outputs of jobs still to run is prepared once.
// A folder that is not ready is told in one error naming it and what to do;
// its jobs get a Refusal and never run. Gives how many folders failed.
int prepareOutputFolders(std::vector<Job>& jobs, Reporter& reporter, const FolderPreparer& prepare = prepareFolder);

// The -d folder is made before the first job, so that no job fails for want
// of it; one that cannot be made, or is a file, stops the batch before FFmpeg
// runs (ExitCode::failure, after an error). Nothing to do without -d or with -o.
std::expected<void, ExitCode> makeOutdir(const Options& opts, Reporter& reporter);
