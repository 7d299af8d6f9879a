// A buffered scanner that splits a byte stream into tokens with a
// replaceable split rule: the buffer starts small and grows up to the largest
// token; a longer token stops the scan.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct SplitResult {
    std::size_t advance = 0;                // bytes to consume
    std::optional<std::string_view> token;  // a token, or none (read more)
};

// Given the buffered bytes and whether input has ended.
using SplitFunction = SplitResult (*)(std::string_view data, bool atEnd);

// Reads up to size bytes: count, 0 at the end, negative on an error.
using ReadFunction = std::function<long(char* buffer, std::size_t size)>;

class LineScanner {
public:
    LineScanner(ReadFunction read, SplitFunction split, std::size_t initialSize, std::size_t maxTokenSize);

    // Advances to the next token; false at the end of input, after a read
    // error, or when a token would exceed the largest size (tooLong()).
    bool scan();
    // The current token; valid until the next scan().
    std::string_view token() const { return token_; }
    bool tooLong() const { return tooLong_; }
    bool readFailed() const { return readFailed_; }

private:
    ReadFunction read_;
    SplitFunction split_;
    std::size_t maxTokenSize_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::string_view token_;
    bool atEnd_ = false;
    bool tooLong_ = false;
    bool readFailed_ = false;
};
