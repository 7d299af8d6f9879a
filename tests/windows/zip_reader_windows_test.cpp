// The ZIP reader on Windows, where positioned reads go through the C
// runtime and every descriptor must be binary: entries whose bytes hold CR,
// LF and Ctrl+Z come out exactly, stored and deflated.
#include "supply/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "windows_test_support.h"

namespace {

using wintest::readAll;
using wintest::ScratchDir;

// Appends the low byte first, as ZIP stores its numbers: 0x0800 becomes 00 08. Bits above the
// lowest 16 are dropped.
void put16(std::string& out, std::size_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so the signature 0x04034b50 comes out as 50 4b 03 04, which is "PK" followed by
// 3 and 4.
void put32(std::string& out, std::size_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

std::string rawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits make zlib write a bare deflate stream without its own header and
    // checksum, which is the form a ZIP entry holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so the single Z_FINISH call below
    // has room for everything; the string is cut to total_out afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct Member {
    std::string name;
    std::string data;
    unsigned method;
};

// A plain ZIP archive: local headers with the data, the central directory,
// the end record.
std::string zipArchive(const std::vector<Member>& members) {
    std::string archive, directory;
    for (const Member& m : members) {
        std::string stored = m.method == 8 ? rawDeflate(m.data) : m.data;
        // The CRC covers the original content, not the compressed bytes.
        unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size()));
        // Taken before the local header is appended, so that it is the position of that header,
        // which the directory entry needs.
        std::size_t offset = archive.size();
        // These 26 bytes are the same in both headers. With signatures and the directory's extra
        // fields, a local header has 30 bytes before the name and a central one 46.
        std::string common;
        put16(common, 20);
        put16(common, 0x0800);  // UTF-8 name
        put16(common, m.method);
        put32(common, 0);  // time and date
        put32(common, crc);
        put32(common, stored.size());
        put32(common, m.data.size());
        put16(common, m.name.size());
        put16(common, 0);
        put32(archive, 0x04034b50);
        archive += common + m.name + stored;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        directory += common;
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += m.name;
    }
    // Must be read before the directory is appended, while the size is still the directory's
    // start.
    std::size_t directoryOffset = archive.size();
    archive += directory;
    put32(archive, 0x06054b50);
    // One 32-bit zero fills two 16-bit disk numbers; the entry count then follows twice, for this
    // disk and in total.
    put32(archive, 0);
    put16(archive, members.size());
    put16(archive, members.size());
    put32(archive, directory.size());
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

TEST(ZipReaderOnWindows, EntriesComeOutByteForByte) {
    ScratchDir dir;
    std::string binary;
    // Each round of six bytes is raised by 0, 1 or 2 in turn: i = 0 gives 13 (CR), i = 6 gives 14,
    // i = 12 gives 15, and the pattern repeats every 18 bytes.
    for (int i = 0; i < 200000; ++i) binary += static_cast<char>("\r\n\x1a\0ab"[i % 6] + (i / 6) % 3);
    const std::vector<Member> members = {
        {"bin/ffmpeg.exe", binary, 8},
        {"说明.txt", "line one\r\nline two\n\x1a tail", 0},
    };
    std::string archivePath = dir.file("ffmpeg 压缩包.zip", zipArchive(members));

    auto archive = openZip(archivePath);
    ASSERT_TRUE(archive.has_value()) << archive.error();
    ASSERT_EQ(archive->entries.size(), 2u);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipEntry& entry = archive->entries[i];
        EXPECT_EQ(entry.name, members[i].name);
        std::string out = dir / ("out-" + std::to_string(i));
        auto file = createTruncate(out, 0644);
        ASSERT_TRUE(file.has_value());
        auto extracted = extractZipEntry(*archive, entry, file->get());
        ASSERT_TRUE(extracted.has_value()) << extracted.error();
        // Closed before readAll opens the same path again.
        file->close();
        EXPECT_EQ(readAll(out), members[i].data) << entry.name;
    }
}

}  // namespace
