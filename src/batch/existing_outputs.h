// Outputs that already exist as the user's files before the first job: they
// are replaced only when the user says so (-y, or a yes to the question), and
// their jobs are skipped otherwise. Planning has already kept outputs off the
// batch's own inputs and off each other, so every such file is the user's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/job.h"

enum class ExistingOutputs { ask, replace, skip };

// -y replaces, -n skips (and wins when both are given: nothing is lost);
// without either the tool asks where it may ask (a console), and replaces off
// one (a pipe, a script).
ExistingOutputs existingOutputsRule(bool overwrite, bool skip, bool mayAsk);

// Marks Skip on every job still to run whose output exists (as anything but
// a folder), unless the rule replaces them
// or `ask` (given the existing outputs) answers yes. `ask` is called at most
// once, and only when some output exists.
void settleExistingOutputs(std::vector<Job>& jobs, ExistingOutputs rule,
                           const std::function<bool(const std::vector<std::string>&)>& ask);
