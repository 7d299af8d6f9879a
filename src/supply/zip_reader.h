// Reading ZIP archives: the entries of the central directory, and one entry
// streamed into a file with its CRC-32 and size checked.
// Hand-written over zlib because the Windows build has MinGW's zlib but no ZIP
// library, so it reads only what a downloaded FFmpeg archive needs: stored and
// deflated entries, ZIP64, data descriptors; no encryption, no split archives.
// Every number in an archive is untrusted: anything that does not add up is
// refused with an error, never read past.
#pragma once

#include "system/fs.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

inline constexpr std::uint16_t zipMethodStored = 0;
inline constexpr std::uint16_t zipMethodDeflated = 8;

struct ZipEntry {
    std::string name;       // the bytes as stored
    bool utf8Name = false;  // the archive marks the name as UTF-8
    bool isFolder = false;  // by its attributes, or a name ending in "/"
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t localHeaderOffset = 0;
    bool encrypted = false;
};

// An open archive; the file closes when it goes away.
struct ZipArchive {
    FileHandle file;
    std::uint64_t fileSize = 0;
    std::vector<ZipEntry> entries;  // in central-directory order
};

// Opens the archive and reads its whole central directory.
std::expected<ZipArchive, std::string> openZip(const std::string& path);

// Writes the entry's content to out, decompressed, and checks its size and
// CRC-32 at the end. Never writes more than the declared size. On error, what
// was written stays: removing it is the caller's business.
std::expected<void, std::string> extractZipEntry(const ZipArchive& archive, const ZipEntry& entry, int out);
