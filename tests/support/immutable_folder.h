// A folder nobody may write into, root included, for the life of the object
// (chattr +i: the tests run as root, whom permission bits do not stop).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

struct ImmutableFolder {
    explicit ImmutableFolder(std::string folder) : path(std::move(folder)) {
        made = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    ~ImmutableFolder() {
        if (made) (void)std::system(("chattr -i '" + path + "'").c_str());
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    std::string path;
    bool made = false;  // false where chattr is not available: the test skips
};
