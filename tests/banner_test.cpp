/*
 * Checks the banner by capturing what is printed and comparing it with the expected text, then
 * pins some lines literally.
 */
#include "screen/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/formatting.h"
#include "captured_console.h"
#include "expected_facts.h"

namespace {

TEST(Banner, PrintsTheBannerLines) {
    CapturedConsole console(false);
    printBanner("/usr/bin/ffmpeg", "128k", 3);
    EXPECT_EQ(console.take(), bannerText("/usr/bin/ffmpeg", "128k", 3));
}

TEST(Banner, SaysThatAacTracksAreCopiedWithCopy) {
    CapturedConsole console(false);
    printBanner("/usr/bin/ffmpeg", "96k", 2, true);
    const std::string printed = console.take();
    EXPECT_EQ(printed, bannerText("/usr/bin/ffmpeg", "96k", 2, true));
    // Spelled out here so that the check does not rest on bannerText alone.
    EXPECT_NE(printed.find(" 码率   : 96k AAC（AAC 音轨直接复制）    待转文件: 2 个\n"), std::string::npos);
}

TEST(Banner, LongPathIsPrintedWholeAndColonsLineUp) {
    CapturedConsole console(false);
    const std::string longPath = "C:\\Users\\某某\\AppData\\Local\\" + std::string(200, 'x') + "\\ffmpeg.exe";
    printBanner(longPath, "192k", 12);
    std::vector<std::string> lines = printedLines(console.take());
    // An assertion that ends the test, since the lines are indexed next.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], " ffmpeg : " + longPath);
    EXPECT_EQ(lines[3], " 码率   : 192k AAC    待转文件: 12 个");
    // Compares columns, not bytes: the Chinese label takes more bytes. The first colon is the
    // label's, ahead of the one in "C:".
    EXPECT_EQ(dispWidth(lines[2].substr(0, lines[2].find(':'))), dispWidth(lines[3].substr(0, lines[3].find(':'))));
}

}  // namespace
