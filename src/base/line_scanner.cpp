#include "base/line_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

LineScanner::LineScanner(ReadFunction read, SplitFunction split, std::size_t initialSize, std::size_t maxTokenSize)
    : read_(std::move(read)), split_(split), maxTokenSize_(maxTokenSize) {
    buffer_.resize(std::max<std::size_t>(1, std::min(initialSize, maxTokenSize)));
}

bool LineScanner::scan() {
    token_ = {};
    for (;;) {
        // Hand out a token from what is buffered, if the rule finds one.
        if (end_ > start_ || atEnd_) {
            std::string_view data(buffer_.data() + start_, end_ - start_);
            SplitResult result = split_(data, atEnd_);
            start_ += std::min(result.advance, data.size());
            if (result.token) {
                token_ = *result.token;
                return true;
            }
        }
        if (atEnd_) return false;

        // Make room: move the unread bytes to the front, or grow.
        if (start_ > 0 && (end_ == buffer_.size() || start_ > buffer_.size() / 2)) {
            std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ == buffer_.size()) {
            if (buffer_.size() >= maxTokenSize_) {
                tooLong_ = true;
                return false;
            }
            std::string bigger(std::min(buffer_.size() * 2, maxTokenSize_), '\0');
            std::memcpy(bigger.data(), buffer_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
            buffer_.swap(bigger);
        }

        long n = read_(buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
        } else {
            // End of input or a read error: what is buffered is split once more
            // as the final data.
            readFailed_ = n < 0;
            atEnd_ = true;
        }
    }
}
