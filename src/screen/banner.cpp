/*
 * Joins each banner line into one string before handing it to sayLine, with a blank line after the
 * closing rule.
 */
#include "screen/banner.h"

#include <string>

#include "base/names.h"
#include "screen/console.h"

void printBanner(std::string_view ffmpegPath, std::string_view bitrate, int jobCount, bool copyAac) {
    const std::string rule(60, '-');
    sayLine(rule);
    sayLine(" " + std::string(programName) + " " + std::string(programVersion));
    sayLine(" ffmpeg : " + std::string(ffmpegPath));
    // Empty without copyAac, so the bit-rate line then simply ends in "AAC" before the file count.
    const std::string copied = copyAac ? "（AAC 音轨直接复制）" : "";
    sayLine(" 码率   : " + std::string(bitrate) + " AAC" + copied + "    待转文件: " + std::to_string(jobCount) +
            " 个");
    sayLine(rule);
    sayLine("");
}
