// The folders a batch writes into, made ready before the first job, so that
// no FFmpeg runs for an output that could never be saved: a missing folder is
// made with its parents (the -d folder, a folder below it, the folder of an
// -o target); an existing one is tried with a short-lived file of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/job.h"

// How a folder is made ready: made if missing, then tried. The error is the
// red line's reason.
enum class FolderProblem { none, cannotMake, notWritable };
struct FolderCheck {
    FolderProblem problem = FolderProblem::none;
    std::string reason;  // for cannotMake: why the system refused (failureReason)
};
using FolderPreparer = std::function<FolderCheck(const std::string& folder)>;

// The file system's own: createDirs, then a probe file made exclusively and
// deleted at once.
FolderCheck prepareFolder(const std::string& folder);

// Each distinct folder of the outputs of jobs still to run is prepared once.
// A folder that is not ready is told in one red line naming it and what to do;
// its jobs get a Refusal and never run. Gives how many folders failed.
int prepareOutputFolders(std::vector<Job>& jobs, const FolderPreparer& prepare = prepareFolder);
