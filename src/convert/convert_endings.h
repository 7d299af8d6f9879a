// How a conversion ends, whole file or chapter files alike: the words of the
// failures the tool finds itself, and the end written into the result.
#pragma once

#include <string>
#include <utility>

#include "convert/convert.h"

inline constexpr const char* outputMissing = "ffmpeg 报告成功，但没有找到输出文件";
inline constexpr const char* outputEmpty = "输出文件大小为 0，转换失败（可能是源文件里没有音轨）";
inline constexpr const char* stopped = "已中断";
inline constexpr const char* noTemporary = "无法创建临时输出文件: %s";

inline void endWith(ConvertResult& result, ConvertOutcome outcome, std::string why) {
    result.outcome = outcome;
    result.error = std::move(why);
}
