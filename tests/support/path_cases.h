// Tables of cases for operations on paths of either style. Each case runs
// with its style and arguments named, so that a failure says which it was.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"

inline constexpr PathStyle win = PathStyle::windows;
inline constexpr PathStyle posix = PathStyle::posix;

// An operation on one path.
template <typename Result>
struct PathCase {
    PathStyle style;
    std::string path;
    Result expected;
};

// An operation on two paths (or a path and a folder).
template <typename Result>
struct PathPairCase {
    PathStyle style;
    std::string a;
    std::string b;
    Result expected;
};

inline std::string caseName(PathStyle style, const std::string& args) {
    return (style == PathStyle::windows ? "windows " : "posix ") + args;
}

template <typename Result, typename Operation>
void expectEach(const std::vector<PathCase<Result>>& cases, Operation operation) {
    for (const PathCase<Result>& c : cases) {
        SCOPED_TRACE(caseName(c.style, "[" + c.path + "]"));
        EXPECT_EQ(operation(c.path, c.style), c.expected);
    }
}

template <typename Result, typename Operation>
void expectEachPair(const std::vector<PathPairCase<Result>>& cases, Operation operation) {
    for (const PathPairCase<Result>& c : cases) {
        SCOPED_TRACE(caseName(c.style, "[" + c.a + "] [" + c.b + "]"));
        EXPECT_EQ(operation(c.a, c.b, c.style), c.expected);
    }
}
