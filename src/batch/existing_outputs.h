// Outputs that already exist as the user's files before the first job: they
// are replaced only when the user says so (-y, or a yes to the question), and
// their jobs are skipped otherwise. Planning has already kept outputs off the
// batch's own inputs and off each other, so every such file is the user's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/reporter.h"
#include "convert/job.h"

enum class ExistingOutputs { ask, replace, skip };

// -y replaces, -n skips (and wins when both are given: nothing is lost);
// without either the tool asks where it may ask (a console), and replaces off
// one (a pipe, a script).
ExistingOutputs existingOutputsRule(bool overwrite, bool skip, bool mayAsk);

// Marks Skip on every job still to run whose output exists (as anything but
// a folder), unless the rule replaces them or, with `ask`, the user answers
// yes to the one question (asked only when some output exists).
void settleExistingOutputs(std::vector<Job>& jobs, ExistingOutputs rule, Reporter& reporter);

// How many of the files the question names; the rest are counted.
inline constexpr std::size_t existingListed = 5;

// Whether the answer (as typed) replaces the files: "y...", "1" and 是 do;
// Enter, "n", "2", 否, anything with 不 ("不是") and anything else keep them.
bool answerReplaces(std::string_view answer);

// The question: "下列 %d 个输出文件已存在:", the first files one a line
// (indented), "  ……等 %d 个" for those not listed, then "替换它们吗？[y/N] ";
// an empty line follows the answer. Gives whether to replace them.
bool askReplaceExisting(const std::vector<std::string>& existing, Reporter& reporter);
