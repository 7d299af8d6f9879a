/*
 * Checks the scanner that cuts FFmpeg's output into lines, whatever pieces the reads deliver.
 * MemoryReader plays the input, scanAll runs a LineScanner over it to the end and collects the
 * tokens with the two failure flags, and the tests compare the outcome. Small buffer sizes let
 * short inputs reach the growth and the limit; the last test uses the real sizes.
 */
#include "base/line_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.h"
#include "ffmpeg/ffmpeg_stderr.h"

namespace {

// Hands out the input in pieces of at most `chunk` bytes; fails with a read
// error at `failAt` bytes when set.
struct MemoryReader {
    std::string data;
    std::size_t chunk = 1 << 20;
    std::size_t failAt = std::string::npos;
    std::size_t position = 0;
    // Lets a test see that no read asked for more than the largest buffer.
    std::size_t largestRequest = 0;

    // Answers as read() does: the number of bytes, 0 at the end of the data, -1 on an error.
    long operator()(char* buffer, std::size_t size) {
        largestRequest = std::max(largestRequest, size);
        if (position >= failAt) return -1;
        // The distance to failAt is one of the limits, so the bytes before the error are handed
        // out first and the error comes with the next call.
        std::size_t n = std::min({size, chunk, data.size() - position, failAt - position});
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return static_cast<long>(n);
    }
};

struct ScanOutcome {
    std::vector<std::string> tokens;
    bool tooLong = false;
    bool readFailed = false;
};

ScanOutcome scanAll(MemoryReader& reader, std::size_t initial = 16, std::size_t max = 64) {
    // Passed by reference, so that largestRequest is updated in the caller's reader and not in a
    // copy.
    LineScanner scanner(std::ref(reader), splitFFmpegLines, initial, max);
    ScanOutcome outcome;
    while (scanner.scan()) outcome.tokens.emplace_back(scanner.token());
    outcome.tooLong = scanner.tooLong();
    outcome.readFailed = scanner.readFailed();
    return outcome;
}

using Tokens = std::vector<std::string>;

TEST(LineScanner, SplitsTheSameWhateverTheReadSizes) {
    const std::string input = "one\ntwo\r\nthree\rfour\n\nlast";
    // Both \r and \n end a line on their own, so \r\n gives an empty token after "two", just as
    // the blank line does after "four".
    const Tokens expected{"one", "two", "", "three", "four", "", "last"};
    // Pieces of one byte part the \r from its \n; 1000 delivers the whole input at once.
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 1000u}) {
        MemoryReader reader{input, chunk};
        ScanOutcome outcome = scanAll(reader);
        EXPECT_EQ(outcome.tokens, expected) << "chunk " << chunk;
        EXPECT_FALSE(outcome.tooLong);
        EXPECT_FALSE(outcome.readFailed);
    }
}

TEST(LineScanner, GrowsForLongLinesUpToTheLargestToken) {
    // Initial 16 bytes, largest 64: a 63-byte line plus its terminator fits
    // only after the buffer has doubled twice.
    std::string longLine(63, 'a');
    MemoryReader reader{"x\n" + longLine + "\nend\n", 5};
    ScanOutcome outcome = scanAll(reader);
    EXPECT_EQ(outcome.tokens, (Tokens{"x", longLine, "end"}));
    EXPECT_FALSE(outcome.tooLong);
    EXPECT_LE(reader.largestRequest, 64u);
}

TEST(LineScanner, StopsOnALineOverTheLimit) {
    // 64 bytes fill the largest buffer and leave no room for the newline. The scan ends there for
    // good, so "after" is not returned.
    MemoryReader reader{"first\n" + std::string(64, 'b') + "\nafter\n", 8};
    ScanOutcome outcome = scanAll(reader);
    EXPECT_EQ(outcome.tokens, (Tokens{"first"}));
    EXPECT_TRUE(outcome.tooLong);
    EXPECT_FALSE(outcome.readFailed);
}

TEST(LineScanner, UnterminatedLastLineNeedsOneByteBelowTheLimit) {
    // The end of input is only seen with room to read.
    std::string line(63, 'c');
    MemoryReader fits{line, 10};
    EXPECT_EQ(scanAll(fits).tokens, (Tokens{line}));

    // With 64 bytes the buffer is full, and the read that would report the end cannot be made.
    MemoryReader full{line + "c", 10};
    ScanOutcome outcome = scanAll(full);
    EXPECT_TRUE(outcome.tokens.empty());
    EXPECT_TRUE(outcome.tooLong);
}

TEST(LineScanner, ReadErrorEndsTheScanAfterTheBufferedRest) {
    // The error comes at byte 12: "a\nb\n" takes 4, so 8 bytes of the last line get through,
    // "partial " with its space.
    MemoryReader reader{"a\nb\npartial line", 4, 12};
    ScanOutcome outcome = scanAll(reader);
    EXPECT_EQ(outcome.tokens, (Tokens{"a", "b", "partial "}));
    EXPECT_TRUE(outcome.readFailed);
    EXPECT_FALSE(outcome.tooLong);
}

TEST(LineScanner, EmptyInputGivesNoToken) {
    MemoryReader reader{""};
    EXPECT_TRUE(scanAll(reader).tokens.empty());
}

TEST(LineScanner, KeepsNulAndInvalidBytesInTokens) {
    // The length is given because the NUL would otherwise end the string after "a".
    std::string line("a\0b\xff\xc3", 5);
    MemoryReader reader{line + "\n" + line, 3};
    ScanOutcome outcome = scanAll(reader);
    EXPECT_EQ(outcome.tokens, (Tokens{line, line}));
}

TEST(LineScanner, RealSizesHandleManyShortLinesAndOneLongOne) {
    std::string input;
    for (int i = 0; i < 20000; ++i) input += "frame=" + std::to_string(i) + "\r";
    std::string big(300 * 1024, 'z');
    input += big + "\nlast";
    MemoryReader reader{input, 4096};
    ScanOutcome outcome = scanAll(reader, scanInitialSize, scanMaxLine);
    // 20000 frame lines, the big one and the last make 20002. Fatal, since the checks below index
    // into the list.
    ASSERT_EQ(outcome.tokens.size(), 20002u);
    EXPECT_EQ(outcome.tokens[19999], "frame=19999");
    EXPECT_EQ(outcome.tokens[20000], big);
    EXPECT_EQ(outcome.tokens[20001], "last");
    EXPECT_LE(reader.largestRequest, scanMaxLine);
}

}  // namespace
