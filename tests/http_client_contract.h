// What the tests of both download clients share: the bodies the loopback
// server makes up, and how a fetch is recorded and checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

using Report = std::pair<std::int64_t, std::int64_t>;

struct FetchResult {
    std::expected<void, std::string> outcome;
    std::string body;
    std::vector<Report> reports;
};

// The bodies the server makes up: byte i is i % 251.
inline std::string pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
    return body;
}

// A body of that size with its length declared.
inline std::string sized(std::size_t size) { return "/drip/1/" + std::to_string(size) + "/0"; }

inline void expectOrderedReportsEndingAt(const std::vector<Report>& reports, std::int64_t size, std::int64_t total) {
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), Report(size, total));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, total) << "report " << i;
        if (i > 0) {
            EXPECT_LE(reports[i - 1].first, reports[i].first) << "report " << i;
        }
    }
}
