// The one question before a batch some of whose outputs already exist as the
// user's files: which files, and whether to replace them. No answer, or any
// answer but a yes, keeps them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How many of the files the question names; the rest are counted.
inline constexpr std::size_t existingListed = 5;

// Whether the answer (as typed) replaces the files: "y...", "1" and 是 do;
// Enter, "n", "2", 否, anything with 不 ("不是") and anything else keep them.
bool answerReplaces(std::string_view answer);

// Prints "下列 %d 个输出文件已存在:", the first files one a line (indented),
// "  ……等 %d 个" for those not listed, then "替换它们吗？[y/N] ", and reads
// the answer from standard input.
bool askReplaceExisting(const std::vector<std::string>& existing);
