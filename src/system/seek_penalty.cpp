/*
 * Decodes the two platforms' raw answers about seeking, with nullopt for anything malformed.
 */
#include "system/seek_penalty.h"

#include "base/text.h"

std::optional<bool> parseRotationalFlag(std::string_view text) {
    std::string_view value = trimSpace(text);
    if (value == "1") return true;
    if (value == "0") return false;
    return std::nullopt;
}

std::optional<bool> parseSeekPenaltyReply(const unsigned char* reply, std::size_t size) {
    constexpr std::size_t flagOffset = 8;
    if (reply == nullptr || size <= flagOffset) return std::nullopt;
    // Assembled byte by byte, so neither alignment nor host byte order matters: 12, 0, 0, 0 gives
    // 12, which exceeds 8 and so covers the flag.
    const std::size_t declared = static_cast<std::size_t>(reply[4]) | static_cast<std::size_t>(reply[5]) << 8 |
                                 static_cast<std::size_t>(reply[6]) << 16 | static_cast<std::size_t>(reply[7]) << 24;
    if (declared <= flagOffset) return std::nullopt;
    return reply[flagOffset] != 0;
}
