// Between the parts of the file-system layer: what fs.cpp gives both
// platform files, and what each of them gives fs.cpp. Callers use fs.h.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// One read at offset, of up to size bytes; 0 at the end of the file. Errors
// are the system's text alone. readAt repeats it until size or the end.
std::expected<std::size_t, std::string> readOnceAt(int fd, std::uint64_t offset, void* data, std::size_t size);
