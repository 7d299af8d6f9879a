#include "system/seek_penalty.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

std::optional<bool> flagIn(const std::filesystem::path& deviceDir) {
    std::ifstream file(deviceDir / "queue" / "rotational");
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return parseRotationalFlag(text.str());
}

}  // namespace

std::optional<bool> rotationalFlag(const std::string& sysRoot, unsigned major, unsigned minor) {
    const std::filesystem::path link =
        std::filesystem::path(sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(link, error);
    if (error) return std::nullopt;
    if (std::optional<bool> own = flagIn(device)) return own;
    // A partition has no queue of its own; its disk is the folder above.
    if (std::filesystem::exists(device / "partition", error)) return flagIn(device.parent_path());
    return std::nullopt;
}

bool hasSeekPenalty(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Memory and network file systems have no block device behind them; their
    // device numbers lead nowhere under /sys/dev/block.
    return rotationalFlag("/sys", major(st.st_dev), minor(st.st_dev)).value_or(false);
}
