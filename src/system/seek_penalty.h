// Whether a file lies on a disk that pays for seeking (a spinning disk), where
// reading several large files at once is slower than one after another.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the system says of the device that holds the file. No answer (a
// network share, a memory file system, an error) counts as no penalty.
bool hasSeekPenalty(const std::string& path);

// The text of a Linux block device's queue/rotational file: "1" rotates,
// "0" does not; nullopt for anything else.
std::optional<bool> parseRotationalFlag(std::string_view text);

// The reply to Windows' storage query for the seek-penalty property: a
// 32-bit version, a 32-bit size and the one-byte IncursSeekPenalty flag,
// little-endian. nullopt when the reply is too short or says it is.
std::optional<bool> parseSeekPenaltyReply(const unsigned char* reply, std::size_t size);

#ifndef _WIN32
// The rotational flag of the block device major:minor under a sysfs tree
// (normally "/sys"): the device's own, or for a partition its disk's.
std::optional<bool> rotationalFlag(const std::string& sysRoot, unsigned major, unsigned minor);
#endif
