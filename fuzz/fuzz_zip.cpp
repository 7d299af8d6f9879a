// The ZIP reader over arbitrary bytes: the input is written out as an archive,
// opened, and every entry (up to a few) is extracted into a scratch file.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "supply/zip_reader.h"

namespace {

constexpr std::size_t maxEntriesTried = 16;

std::uint32_t crcOf(const std::string& bytes) {
    uLong crc = crc32(0, nullptr, 0);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

void checkEntry(const ZipArchive& archive, const ZipEntry& entry, fuzz::MemoryFile& out) {
    FUZZ_CHECK(!(!entry.name.empty() && entry.name.back() == '/') || entry.isFolder);
    out.clear();
    auto extracted = extractZipEntry(archive, entry, out.fd());
    const std::string written = out.contents();
    // Never more than the archive declared, whatever the compressed data says.
    FUZZ_CHECK(written.size() <= entry.uncompressedSize);
    if (extracted) {
        FUZZ_CHECK(written.size() == entry.uncompressedSize);
        FUZZ_CHECK(crcOf(written) == entry.crc32);
        FUZZ_CHECK(!entry.encrypted);
        FUZZ_CHECK(entry.method == zipMethodStored || entry.method == zipMethodDeflated);
        FUZZ_CHECK(entry.compressedSize <= archive.fileSize);
    } else {
        FUZZ_CHECK(!extracted.error().empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string archivePath = fuzz::scratchFolder() + "/archive.zip";
    static fuzz::MemoryFile out;
    fuzz::writeFile(archivePath, std::string_view(reinterpret_cast<const char*>(data), size));

    const int freeBefore = fuzz::lowestFreeDescriptor();
    {
        auto archive = openZip(archivePath);
        if (archive) {
            FUZZ_CHECK(archive->fileSize == size);
            // Every central header takes at least 46 bytes of the file.
            FUZZ_CHECK(archive->entries.size() <= size / 46);
            std::size_t tried = 0;
            for (const ZipEntry& entry : archive->entries) {
                if (tried++ == maxEntriesTried) break;
                checkEntry(*archive, entry, out);
            }
        } else {
            FUZZ_CHECK(!archive.error().empty());
        }
    }
    // The archive's file is closed on every way out.
    FUZZ_CHECK(fuzz::lowestFreeDescriptor() == freeBefore);
    return 0;
}
