// A part file that is a pipe the test reads, so that an unpacking can be
// caught mid-way for certain: once a first stretch of the content has come
// through and the test reads no more, the unpacking stands still in a write
// until it is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace supply {

class PartPipe {
public:
    explicit PartPipe(const std::string& path) {
        // Open at once, so that the unpacking's own open finds a reader.
        if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PartPipe() {
        if (fd_ >= 0) close(fd_);
    }
    PartPipe(const PartPipe&) = delete;
    PartPipe& operator=(const PartPipe&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Takes what has come through, waiting up to waitMs for more; true once
    // at least `enough` bytes have come.
    bool drain(std::size_t enough, int waitMs = 0) {
        pollfd ready{fd_, POLLIN, 0};
        if (received_.size() < enough && poll(&ready, 1, waitMs) > 0) {
            char buffer[65536];
            ssize_t n;
            while (received_.size() < enough && (n = read(fd_, buffer, sizeof buffer)) > 0) {
                received_.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return received_.size() >= enough;
    }

    // The unpacked bytes read so far: what a kill leaves in a part file.
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    std::string received_;
};

}  // namespace supply
