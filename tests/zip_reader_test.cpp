/*
 * Checks the ZIP reader against archives written by Python's zipfile, once for what it lists and
 * extracts and once for what it refuses. The fixture runs the script a single time into a
 * temporary folder that its tests share, so python3 must be installed. Intact archives are
 * compared with the manifest and the numbered content files beside them. For the refusals, small
 * helpers find and overwrite header fields in a copy of one.zip, which is then opened and, if that
 * succeeds, extracted.
 */
#include "supply/zip_reader.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

namespace fsys = std::filesystem;

// Python's zipfile is the reference writer: each archive comes with a
// manifest of what zipfile reads back (name in hex, method, sizes, CRC, local
// offset, flags) and with the original content of each entry, numbered.
const char* const makeArchivesScript = R"PY(
import random, sys, zipfile
out = sys.argv[1]
rnd = random.Random(7)
noise = rnd.randbytes(300_000)  # does not compress: spans several reads
text = b''.join(b'line %d of a long and repetitive text\n' % i for i in range(40_000))

def entry(name, data, method=zipfile.ZIP_DEFLATED, system=3, attr=0o100644 << 16):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
    info.create_system, info.external_attr, info.compress_type = system, attr, method
    return info, data

def write(name, entries, fileobj=None, comment=b'', force_zip64=False):
    path = f'{out}/{name}'
    with open(path, 'wb') as raw:
        with zipfile.ZipFile(fileobj(raw) if fileobj else raw, 'w') as zf:
            zf.comment = comment
            for info, data in entries:
                with zf.open(info, 'w', force_zip64=force_zip64) as f:
                    f.write(data)
    with zipfile.ZipFile(path) as zf, open(path + '.manifest', 'w') as m:
        for i, info in enumerate(zf.infolist()):
            raw_name = info.filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
            m.write(f'{raw_name.hex()} '
                    f'{info.compress_type} {info.compress_size} {info.file_size} {info.CRC} '
                    f'{info.header_offset} {info.flag_bits}\n')
            with open(f'{path}.{i}', 'wb') as f:
                f.write(entries[i][1])

class Unseekable:  # makes zipfile write data descriptors
    def __init__(self, raw): self.raw = raw
    def write(self, b): return self.raw.write(b)
    def flush(self): self.raw.flush()

common = [
    entry('bin/', b'', zipfile.ZIP_STORED, system=0, attr=0),
    entry('bin/ffmpeg.exe', text),
    entry('noise.bin', noise, zipfile.ZIP_STORED),
    entry('empty.txt', b''),
]
write('plain.zip', common + [
    entry('dos-folder', b'', zipfile.ZIP_STORED, system=0, attr=0x10),
    entry('unix-folder', b'', zipfile.ZIP_STORED, attr=0o40755 << 16),
    entry('dos-file', b'x', zipfile.ZIP_STORED, system=0, attr=0x20),
    entry('名字.txt', 'ünïcödé\n'.encode() * 50),
], comment=b'an archive comment PK')
write('descriptor.zip', common, fileobj=Unseekable)
write('one.zip', [entry('ffmpeg.exe', text[:200_000]), entry('readme.txt', b'hello\n' * 1000, zipfile.ZIP_STORED)])
# As if the entries were past 4 GiB: every size and offset goes to ZIP64 fields.
zipfile.ZIP64_LIMIT = 0
write('zip64.zip', common, force_zip64=True)
with open(f'{out}/zip64.zip', 'r+b') as f:  # and so do the end record's fields
    f.seek(-22 + 8, 2)
    f.write(b'\xff' * 12)
)PY";

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string.
std::string readBytes(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file can
// be opened again as soon as this returns.
void writeBytes(const fsys::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads from the highest byte down, since the lowest is stored first: 50 4b 03 04 gives
// 0x04034b50. A position outside the string makes at() throw.
std::uint32_t get32(const std::string& z, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(z.at(at + i));
    return v;
}

// Reads four bytes and keeps the low two. The padding lets it read a field in the string's last
// two bytes: with 22 bytes and at = 20, get32 touches positions 20 to 23.
std::uint16_t get16(const std::string& z, std::size_t at) { return static_cast<std::uint16_t>(get32(z + "xx", at)); }

// Overwrites in place, lowest byte first, and never lengthens the string. The width may be at most
// 4, because a larger one would shift the 32-bit value by its full width.
void put(std::string& z, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) z.at(at + i) = static_cast<char>(value >> (8 * i));
}

void put16(std::string& z, std::size_t at, std::uint32_t value) { put(z, at, value, 2); }
void put32(std::string& z, std::size_t at, std::uint32_t value) { put(z, at, value, 4); }

// Where things are in an archive without a comment or ZIP64 records.
std::size_t endRecord(const std::string& z) { return z.size() - 22; }
// The end record holds the directory's start at offset 16. Each header before the wanted one is
// skipped by its 46 fixed bytes plus the lengths of name, extra field and comment, kept at 28, 30
// and 32. The index is not checked against the number of entries.
std::size_t centralHeader(const std::string& z, std::size_t index) {
    std::size_t at = get32(z, endRecord(z) + 16);
    for (std::size_t i = 0; i < index; ++i)
        at += std::size_t{46} + get16(z, at + 28) + get16(z, at + 30) + get16(z, at + 32);
    return at;
}
// The central header keeps the position of its local header at offset 42.
std::size_t localHeader(const std::string& z, std::size_t index) { return get32(z, centralHeader(z, index) + 42); }

// The count also takes in "." and ".." and the descriptor opendir itself uses, so only the
// difference between two counts means anything.
int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// The archives are made once for the whole suite, so tests must leave them as they are and write
// only to files of their own.
class ZipReaderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the X's in place, which is why the pattern is a modifiable string and
        // becomes the folder's path afterwards.
        std::string pattern = (fsys::temp_directory_path() / "zip_reader_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        writeBytes(dir / "make.py", makeArchivesScript);
        // The script takes the output folder as its only argument; the single quotes keep a path
        // with blanks in one piece.
        std::string command = "python3 '" + (dir / "make.py").string() + "' '" + dir.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() { fsys::remove_all(dir); }

    // Extracts into a fresh file; gives the result and what was written.
    static std::pair<std::expected<void, std::string>, std::string> extract(const ZipArchive& archive,
                                                                            const ZipEntry& entry) {
        // Every call uses the same file; truncating it keeps bytes of an earlier entry out of the
        // result.
        fsys::path target = dir / "out.bin";
        auto out = createTruncate(target.string(), 0644);
        EXPECT_TRUE(out) << out.error();
        auto result = extractZipEntry(archive, entry, out->get());
        // Closed before the file is read back by name. The content is returned for failed
        // extractions too, so that a caller can check how much was written.
        out->close();
        return {result, readBytes(target)};
    }

    static inline fsys::path dir;
};

TEST_F(ZipReaderTest, ListsEntriesAsZipfileWroteThem) {
    // Each folder is marked in another way: "bin/" by its final slash, "dos-folder" by the DOS
    // attribute 0x10, "unix-folder" by the Unix mode 040755.
    const std::set<std::string> folders = {"bin/", "dos-folder", "unix-folder"};
    for (const char* name : {"plain.zip", "descriptor.zip", "zip64.zip"}) {
        SCOPED_TRACE(name);
        auto archive = openZip((dir / name).string());
        ASSERT_TRUE(archive) << archive.error();
        std::istringstream manifest(readBytes(dir / (std::string(name) + ".manifest")));
        std::size_t index = 0;
        std::string hexName;
        unsigned method, flags;
        std::uint64_t compressed, uncompressed, crc, offset;
        // Rows follow zipfile's own entry order, so the row number is also the index expected in
        // archive->entries.
        while (manifest >> hexName >> method >> compressed >> uncompressed >> crc >> offset >> flags) {
            ASSERT_LT(index, archive->entries.size());
            const ZipEntry& e = archive->entries[index++];
            std::string expectedName;
            // Two hex digits make one byte, so "62696e2f" becomes "bin/". Hex keeps names with
            // blanks or non-ASCII bytes in one field for the >> operator.
            for (std::size_t i = 0; i < hexName.size(); i += 2)
                expectedName += static_cast<char>(std::stoi(hexName.substr(i, 2), nullptr, 16));
            EXPECT_EQ(e.name, expectedName);
            EXPECT_EQ(e.isFolder, folders.contains(e.name)) << e.name;
            // Flag bit 0x800 says that the name is UTF-8.
            EXPECT_EQ(e.utf8Name, (flags & 0x800) != 0) << e.name;
            EXPECT_FALSE(e.encrypted);
            EXPECT_EQ(e.method, method) << e.name;
            // For zip64.zip too, these are the real sizes as zipfile read them, not the 0xFFFFFFFF
            // markers in the 32-bit fields.
            EXPECT_EQ(e.compressedSize, compressed) << e.name;
            EXPECT_EQ(e.uncompressedSize, uncompressed) << e.name;
            EXPECT_EQ(e.crc32, crc) << e.name;
            EXPECT_EQ(e.localHeaderOffset, offset) << e.name;
        }
        // The loop ends when the manifest does, so this catches entries the reader lists beyond
        // it; the next check keeps an empty manifest from passing.
        EXPECT_EQ(index, archive->entries.size());
        EXPECT_GE(index, 4u);
    }
}

TEST_F(ZipReaderTest, ExtractsStoredDeflatedZip64AndDescriptorEntries) {
    for (const char* name : {"plain.zip", "descriptor.zip", "zip64.zip", "one.zip"}) {
        SCOPED_TRACE(name);
        auto archive = openZip((dir / name).string());
        ASSERT_TRUE(archive) << archive.error();
        for (std::size_t i = 0; i < archive->entries.size(); ++i) {
            const ZipEntry& entry = archive->entries[i];
            auto [result, written] = extract(*archive, entry);
            EXPECT_TRUE(result) << entry.name << ": " << result.error();
            // The script numbers the content files by entry, so entry 1 of plain.zip is compared
            // with plain.zip.1.
            EXPECT_EQ(written, readBytes(dir / (std::string(name) + "." + std::to_string(i)))) << entry.name;
        }
    }
}

// Each case damages one.zip (a deflated "ffmpeg.exe", then a stored
// "readme.txt") and expects a refusal, from openZip or from extracting the
// given entry, without writing more than that entry declares.
TEST_F(ZipReaderTest, RefusesDamagedArchives) {
    // Says which call must refuse: openZip, or extractZipEntry after an open that has to succeed.
    enum Stage { atOpen, atExtract };
    struct Damage {
        const char* what;
        Stage failsAt;
        // Used only for atExtract cases.
        std::size_t entry;
        std::function<void(std::string&)> apply;
    };
    // Positions are worked out from the bytes as they are at the call, so a case that has already
    // changed a length or offset would be led to another place.
    auto central = [](std::string& z, std::size_t i) { return centralHeader(z, i); };
    auto local = [](std::string& z, std::size_t i) { return localHeader(z, i); };
    const std::vector<Damage> cases = {
        {"empty file", atOpen, 0, [](std::string& z) { z.clear(); }},
        {"not a zip", atOpen, 0,
         [](std::string& z) {
             // Repeatable bytes without a ZIP signature: each is 138 more than the last, modulo
             // 251, so a "P" (80) is followed by 218 and never by "K".
             for (std::size_t i = 0; i < z.size(); ++i) z[i] = static_cast<char>(i * 7919 % 251);
         }},
        {"cut to 10 bytes", atOpen, 0, [](std::string& z) { z.resize(10); }},
        {"cut in half", atOpen, 0, [](std::string& z) { z.resize(z.size() / 2); }},
        {"cut inside the directory", atOpen, 0, [&](std::string& z) { z.resize(central(z, 1) + 20); }},
        {"last byte missing", atOpen, 0, [](std::string& z) { z.pop_back(); }},
        {"more entries counted", atOpen, 0, [](std::string& z) { put16(z, endRecord(z) + 10, 3); }},
        {"fewer entries counted", atOpen, 0, [](std::string& z) { put16(z, endRecord(z) + 10, 1); }},
        {"directory outside the file", atOpen, 0, [](std::string& z) { put32(z, endRecord(z) + 16, 0x7FFFFFF0); }},
        {"directory size too large", atOpen, 0,
         [](std::string& z) { put32(z, endRecord(z) + 12, get32(z, endRecord(z) + 12) + 1); }},
        {"name runs past the directory", atOpen, 0, [&](std::string& z) { put16(z, central(z, 1) + 28, 0xFFFF); }},
        {"ZIP64 size without its field", atOpen, 0, [&](std::string& z) { put32(z, central(z, 0) + 24, 0xFFFFFFFF); }},
        {"ZIP64 locator outside the file", atOpen, 0,
         [](std::string& z) {
             // A ZIP64 locator has 20 bytes, here the signature and 16 zeros, with the position of
             // the ZIP64 end record at offset 8. It goes directly before the ordinary end record,
             // where a reader looks for it.
             std::string locator = "PK\x06\x07" + std::string(16, '\0');
             put32(locator, 8, 0xFFFFFF00);
             z.insert(endRecord(z), locator);
         }},
        {"bad CRC", atExtract, 0, [&](std::string& z) { z[central(z, 0) + 16] ^= 1; }},
        {"larger content than declared", atExtract, 0,
         [&](std::string& z) { put32(z, central(z, 0) + 24, get32(z, central(z, 0) + 24) - 1); }},
        {"smaller content than declared", atExtract, 0,
         [&](std::string& z) { put32(z, central(z, 0) + 24, get32(z, central(z, 0) + 24) + 1); }},
        {"deflate data cut short", atExtract, 0,
         [&](std::string& z) { put32(z, central(z, 0) + 20, get32(z, central(z, 0) + 20) - 100); }},
        {"deflate data scrambled", atExtract, 0,
         [&](std::string& z) { z.replace(local(z, 0) + 30 + 10 + 500, 64, 64, '\xFF'); }},
        {"data past the file end", atExtract, 0, [&](std::string& z) { put32(z, central(z, 0) + 20, 0xFFFFFFF0); }},
        {"local name differs", atExtract, 0, [&](std::string& z) { z[local(z, 0) + 30] ^= 0x20; }},
        {"local method differs", atExtract, 0, [&](std::string& z) { put16(z, local(z, 0) + 8, 0); }},
        {"local header outside the file", atExtract, 0,
         [&](std::string& z) { put32(z, central(z, 0) + 42, static_cast<std::uint32_t>(z.size() - 10)); }},
        {"local header not there", atExtract, 1, [&](std::string& z) { put32(z, central(z, 1) + 42, 5); }},
        {"unknown method", atExtract, 0,
         [&](std::string& z) {
             // Changed in both headers, so that the method itself is the reason for the refusal
             // and not a difference between the two.
             put16(z, central(z, 0) + 10, 99);
             put16(z, local(z, 0) + 8, 99);
         }},
        {"encrypted", atExtract, 0,
         [&](std::string& z) {
             // Bit 0 of the flags marks an encrypted entry. It is set in the central header
             // (offset 8) and the local one (offset 6) so that they agree.
             z[central(z, 0) + 8] |= 1;
             z[local(z, 0) + 6] |= 1;
         }},
        {"stored sizes differ", atExtract, 1,
         [&](std::string& z) { put32(z, central(z, 1) + 20, get32(z, central(z, 1) + 20) + 1); }},
    };

    const std::string pristine = readBytes(dir / "one.zip");
    const fsys::path damaged = dir / "damaged.zip";
    // Counted before the first case and compared after the last, so a descriptor left open on any
    // failing path shows up.
    const int descriptorsBefore = openDescriptorCount();
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage does not add up.
        std::string bytes = pristine;
        c.apply(bytes);
        writeBytes(damaged, bytes);
        auto archive = openZip(damaged.string());
        if (c.failsAt == atOpen) {
            ASSERT_FALSE(archive);
            EXPECT_FALSE(archive.error().empty());
            // There is no archive to extract from when the open was refused.
            continue;
        }
        // Damage meant for extraction must get past openZip, or the case would not test what it
        // names.
        ASSERT_TRUE(archive) << archive.error();
        const ZipEntry& entry = archive->entries.at(c.entry);
        auto [result, written] = extract(*archive, entry);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
        // A refused entry may leave partial output, but no more than its directory entry declares.
        // In "larger content than declared" that size is one byte below the real one, so the last
        // byte must not be written.
        EXPECT_LE(written.size(), entry.uncompressedSize);
    }
    // A file that does not exist is refused as well, before the final descriptor count.
    EXPECT_FALSE(openZip((dir / "missing.zip").string()));
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

}  // namespace
