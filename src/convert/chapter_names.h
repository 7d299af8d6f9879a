// The names of a split source's files: "<output without .m4a> - <NN>
// <title>.m4a" beside where its single output would have gone, or
// "<name> - <NN>.m4a" for a chapter without a title.
#pragma once

#include <string>
#include <string_view>

#include "base/paths.h"

// NN: k zero-padded to the width of the count, at least two digits.
std::string chapterNumber(int k, int count);

// The title as part of a file name: the characters Windows forbids in a name
// (\ / : * ? " < > |) and control characters become "_"; spaces at both ends
// and dots at the end go.
std::string cleanChapterTitle(std::string_view title);

// The file of chapter k (from 1) of count, for the single output `output`. A
// name longer than the file system allows for one name (nameLength) is
// shortened by whole characters, the title first and then the name before
// " - NN", which stays, with ".m4a".
std::string chapterOutput(std::string_view output, int k, int count, std::string_view title,
                          PathStyle style = hostPathStyle);

// The name the user reads for all of them: "<name> - 01…12.m4a" in the
// output's folder.
std::string chapterOutputsShown(std::string_view output, int count, PathStyle style = hostPathStyle);

// The title tag of a chapter without one: "<name> <NN>".
std::string untitledChapterTag(std::string_view output, int k, int count, PathStyle style = hostPathStyle);
