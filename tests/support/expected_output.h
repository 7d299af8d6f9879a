// What the end-to-end tests of both builds expect of the tool's output: the
// fixed texts (expected_facts.h), the one part of a result line that varies
// from run to run, and a table of runs with their exact output and exit code.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "expected_facts.h"
#include "program_runner.h"

// The result line's elapsed time varies; everything else is exact.
inline std::string maskElapsed(const std::string& out) {
    static const std::regex elapsed("，用时 [0-9.]+(ms|s|µs|ns)");
    return std::regex_replace(out, elapsed, "，用时 T");
}

struct ExpectedRun {
    std::vector<std::string> args;
    std::string out;
    int code;
};

// Each run prints exactly its text on standard output, nothing on standard
// error, and ends with its code.
inline void expectRuns(const std::vector<ExpectedRun>& cases,
                       const std::function<RunOutcome(const std::vector<std::string>&)>& run) {
    for (const auto& c : cases) {
        const RunOutcome r = run(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.exitCode, c.code) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
}
