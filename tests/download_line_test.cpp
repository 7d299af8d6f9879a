/*
 * Checks the complete text of the download line for given byte counts, with and without a usable
 * total.
 */
#include "screen/download_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

namespace {

TEST(DownloadText, ShowsThePercentageOnlyForAKnownLength) {
    // A total of -1 or 0 counts as unknown; 1 of 3 bytes is rounded to 33.3%.
    const std::tuple<std::int64_t, std::int64_t, const char*> cases[] = {
        {1536, -1, "      下载中 1.5 KB      "},
        {1536, 0, "      下载中 1.5 KB      "},
        {5, 100, "      下载中   5.0%  5 B / 100 B      "},
        {1, 3, "      下载中  33.3%  1 B / 3 B      "},
        {3 * 1048576, 3 * 1048576, "      下载中 100.0%  3.0 MB / 3.0 MB      "},
    };
    for (const auto& [done, total, expected] : cases) {
        EXPECT_EQ(wholeText(downloadText(done, total)), expected) << done << "/" << total;
    }
}

}  // namespace
