/*
 * Reads a ZIP archive through its central directory and writes single entries to a file
 * descriptor. openZip starts from the end of the file: the end record, or the ZIP64 record in its
 * place, leads to the central headers, which become archive.entries. extractZipEntry finds an
 * entry's data through its local header, copies or inflates it, and compares size and CRC-32 last,
 * so a failed extraction may already have written bytes to out. Offsets and sizes from the archive
 * go through fitsWithin before use, and later arithmetic relies on that.
 */
#include "supply/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

using Result = std::expected<void, std::string>;

// Signatures as get32 reads them, lowest byte first: 0x04034b50 is 'P', 'K', 3, 4 in the file.
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endRecordSignature = 0x06054b50;
constexpr std::uint32_t zip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;

// These sizes cover the fixed part of each record; names, extra fields and comments come after it.
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64EndRecordSize = 56;
// The comment's length is a 16-bit field, which limits how far back the end record can lie.
constexpr std::size_t maxCommentSize = 0xFFFF;

constexpr std::uint16_t zip64ExtraId = 0x0001;
constexpr std::uint16_t flagEncrypted = 0x0001;
constexpr std::uint16_t flagUtf8 = 0x0800;

const char* const countMismatch = "中央目录的条目数与其大小不符";

// Small enough that a piece's size fits zlib's uInt in the casts below.
constexpr std::size_t copyBufferSize = 128 * 1024;

std::unexpected<std::string> damaged(std::string_view what) {
    return std::unexpected("ZIP 压缩包已损坏: " + std::string(what));
}

// Archive names end up on the console; control bytes must not reach it.
std::string printable(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative and turn into '?' as well.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return shown;
}

std::string entryText(const ZipEntry& entry) { return "条目 \"" + printable(entry.name) + "\""; }

// Puts the bytes together low one first, so neither the machine's byte order nor the pointer's
// alignment matters: 0x34 0x12 gives 0x1234.
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(get16(p)) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}

std::uint64_t get64(const unsigned char* p) {
    return static_cast<std::uint64_t>(get32(p)) | static_cast<std::uint64_t>(get32(p + 4)) << 32;
}

// True when [offset, offset + size) lies within [0, limit), without overflow.
bool fitsWithin(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    // The subtraction cannot wrap once the first test has passed: offset 90 with limit 100 leaves
    // room for a size of up to 10.
    return offset <= limit && size <= limit - offset;
}

std::expected<std::uint64_t, std::string> fileLength(int fd) {
    auto size = fileSize(fd);
    if (!size) return std::unexpected("无法读取压缩包大小: " + size.error());
    return *size;
}

// Succeeds only with the whole size read, so callers may use all of the buffer afterwards.
Result readExact(int fd, std::uint64_t offset, void* data, std::size_t size) {
    auto read = ::readAt(fd, offset, data, size);
    if (!read) return std::unexpected("读取压缩包失败: " + read.error());
    if (*read < size) return damaged("文件比记录的短");
    return {};
}

struct CentralDirectory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint64_t end = 0;  // where the records after the directory begin
};

// The last end record whose comment fits in the file; a zip file without a
// comment has it in the last 22 bytes.
std::expected<std::uint64_t, std::string> findEndRecord(int fd, std::uint64_t fileSize) {
    if (fileSize < endRecordSize) return std::unexpected(std::string("不是 ZIP 压缩包（文件太短）"));
    // At most 22 + 65535 = 65557 bytes, or the whole file if it is shorter.
    std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, endRecordSize + maxCommentSize);
    std::uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (auto read = readExact(fd, tailStart, tail.data(), tail.size()); !read) return std::unexpected(read.error());
    // Goes backwards from the last place where 22 bytes still fit. A tail of exactly 22 bytes
    // starts i at 1, and the body runs once with 0; the test before the decrement lets the
    // unsigned index end the loop at zero.
    for (std::size_t i = tail.size() - endRecordSize + 1; i-- > 0;) {
        const unsigned char* p = tail.data() + i;
        // A signature whose comment would run past the end of the file is passed over, and the
        // search goes on towards the front.
        if (get32(p) == endRecordSignature && i + endRecordSize + get16(p + 20) <= tail.size()) return tailStart + i;
    }
    return std::unexpected(std::string("不是 ZIP 压缩包（找不到结尾记录）"));
}

std::expected<CentralDirectory, std::string> readZip64End(int fd, std::uint64_t fileSize,
                                                          const unsigned char* locator) {
    // The locator holds the record's offset from the start of the file.
    std::uint64_t recordOffset = get64(locator + 8);
    if (!fitsWithin(recordOffset, zip64EndRecordSize, fileSize)) return damaged("ZIP64 结尾记录超出文件范围");
    std::array<unsigned char, zip64EndRecordSize> record;
    if (auto read = readExact(fd, recordOffset, record.data(), record.size()); !read)
        return std::unexpected(read.error());
    if (get32(record.data()) != zip64EndRecordSignature) return damaged("ZIP64 结尾记录无效");
    CentralDirectory cd;
    cd.count = get64(record.data() + 32);
    cd.size = get64(record.data() + 40);
    cd.offset = get64(record.data() + 48);
    // The directory has to end before this record, which locateCentralDirectory checks.
    cd.end = recordOffset;
    return cd;
}

std::expected<CentralDirectory, std::string> locateCentralDirectory(int fd, std::uint64_t fileSize) {
    auto endOffset = findEndRecord(fd, fileSize);
    if (!endOffset) return std::unexpected(endOffset.error());
    std::array<unsigned char, endRecordSize> end;
    if (auto read = readExact(fd, *endOffset, end.data(), end.size()); !read) return std::unexpected(read.error());

    CentralDirectory cd;
    bool hasLocator = false;
    // The locator, if there is one, stands directly before the end record; with fewer than 20
    // bytes there, none can exist.
    if (*endOffset >= zip64LocatorSize) {
        std::array<unsigned char, zip64LocatorSize> locator;
        if (auto read = readExact(fd, *endOffset - zip64LocatorSize, locator.data(), locator.size()); !read)
            return std::unexpected(read.error());
        // Once a locator is found, the ZIP64 record supplies all the values and the end record's
        // shorter fields are not used.
        if (get32(locator.data()) == zip64LocatorSignature) {
            auto zip64 = readZip64End(fd, fileSize, locator.data());
            if (!zip64) return std::unexpected(zip64.error());
            cd = *zip64;
            hasLocator = true;
        }
    }
    if (!hasLocator) {
        cd.count = get16(end.data() + 10);
        cd.size = get32(end.data() + 12);
        cd.offset = get32(end.data() + 16);
        cd.end = *endOffset;
        // A field with all bits set says that the real value is in the ZIP64 record, which was not
        // found.
        if (cd.count == 0xFFFF || cd.size == 0xFFFFFFFF || cd.offset == 0xFFFFFFFF)
            return damaged("缺少 ZIP64 结尾记录");
    }
    // This also guarantees that offset + size cannot overflow in readCentralDirectory.
    if (!fitsWithin(cd.offset, cd.size, cd.end)) return damaged("中央目录超出文件范围");
    // An entry takes at least 46 bytes, so a directory of 460 bytes holds 10 at most. This stops a
    // false count before the entries are read, and dividing avoids the overflow that count * 46
    // could have.
    if (cd.count > cd.size / centralHeaderSize) return damaged(countMismatch);
    return cd;
}

// Replaces the 32-bit fields that hold 0xFFFFFFFF by the values of the ZIP64
// extra field, which lists exactly those, in this order.
Result applyZip64Extra(ZipEntry& entry, const unsigned char* extra, std::size_t extraSize) {
    // Noted before any field is replaced, because they decide both the length needed and the
    // position of each value.
    bool wantsUncompressed = entry.uncompressedSize == 0xFFFFFFFF;
    bool wantsCompressed = entry.compressedSize == 0xFFFFFFFF;
    bool wantsOffset = entry.localHeaderOffset == 0xFFFFFFFF;
    if (!wantsUncompressed && !wantsCompressed && !wantsOffset) return {};

    std::size_t pos = 0;
    // The extra field is a row of blocks, each with a 2-byte id, a 2-byte size and its data;
    // blocks with other ids are skipped. A block that claims more than is left ends the search,
    // and the entry is refused.
    while (pos + 4 <= extraSize) {
        std::uint16_t id = get16(extra + pos);
        std::size_t size = get16(extra + pos + 2);
        pos += 4;
        if (size > extraSize - pos) break;
        if (id == zip64ExtraId) {
            // 8 bytes for each missing value: with only the offset missing, 8 are needed and the
            // offset comes first; with both sizes missing as well, 24 are needed and it comes at
            // byte 16.
            std::size_t needed = 8u * static_cast<std::size_t>(wantsUncompressed + wantsCompressed + wantsOffset);
            if (size < needed) break;
            const unsigned char* field = extra + pos;
            if (wantsUncompressed) {
                entry.uncompressedSize = get64(field);
                field += 8;
            }
            if (wantsCompressed) {
                entry.compressedSize = get64(field);
                field += 8;
            }
            if (wantsOffset) entry.localHeaderOffset = get64(field);
            return {};
        }
        pos += size;
    }
    return damaged(entryText(entry) + " 缺少 ZIP64 大小信息");
}

// The high byte of versionMadeBy names the system whose attributes these are: the DOS family marks
// a folder with bit 0x10, Unix systems keep the file mode in the upper 16 bits. For other systems
// the answer is false, and the trailing slash of the name decides in readCentralHeader.
bool folderByAttributes(std::uint16_t versionMadeBy, std::uint32_t externalAttributes) {
    switch (versionMadeBy >> 8) {
        case 0:   // MS-DOS, FAT
        case 6:   // OS/2 HPFS
        case 10:  // Windows NTFS
        case 14:  // VFAT
            return (externalAttributes & 0x10) != 0;
        case 3:   // Unix
        case 19:  // macOS
            return ((externalAttributes >> 16) & 0170000) == 0040000;
        default: return false;
    }
}

// Reads the central header at offset (which lies inside the directory ending
// at cdEnd); gives the entry and the header's total size.
std::expected<std::uint64_t, std::string> readCentralHeader(int fd, std::uint64_t offset, std::uint64_t cdEnd,
                                                            std::vector<unsigned char>& scratch, ZipEntry& entry) {
    if (!fitsWithin(offset, centralHeaderSize, cdEnd)) return damaged(countMismatch);
    std::array<unsigned char, centralHeaderSize> h;
    if (auto read = readExact(fd, offset, h.data(), h.size()); !read) return std::unexpected(read.error());
    if (get32(h.data()) != centralHeaderSignature) return damaged("中央目录的条目无效");

    std::size_t nameSize = get16(h.data() + 28);
    std::size_t extraSize = get16(h.data() + 30);
    std::size_t commentSize = get16(h.data() + 32);
    // At most 46 + 3 * 65535 = 196651, so the sum cannot overflow.
    std::uint64_t total = centralHeaderSize + nameSize + extraSize + commentSize;
    if (!fitsWithin(offset, total, cdEnd)) return damaged("中央目录的条目超出目录范围");
    // Name and extra field are read together; the comment is only skipped, as part of the total.
    // The caller passes the same scratch for each header to reuse its memory.
    scratch.resize(nameSize + extraSize);
    if (auto read = readExact(fd, offset + centralHeaderSize, scratch.data(), scratch.size()); !read)
        return std::unexpected(read.error());

    std::uint16_t flags = get16(h.data() + 8);
    entry.name.assign(reinterpret_cast<const char*>(scratch.data()), nameSize);
    entry.utf8Name = (flags & flagUtf8) != 0;
    entry.encrypted = (flags & flagEncrypted) != 0;
    entry.method = get16(h.data() + 10);
    entry.crc32 = get32(h.data() + 16);
    entry.compressedSize = get32(h.data() + 20);
    entry.uncompressedSize = get32(h.data() + 24);
    entry.localHeaderOffset = get32(h.data() + 42);
    entry.isFolder = folderByAttributes(get16(h.data() + 4), get32(h.data() + 38)) ||
                     (!entry.name.empty() && entry.name.back() == '/');
    // Must come after the fields above are set: it looks for the full 32-bit values in them and
    // uses the name in its error.
    if (auto zip64 = applyZip64Extra(entry, scratch.data() + nameSize, extraSize); !zip64)
        return std::unexpected(zip64.error());
    return total;
}

Result readCentralDirectory(ZipArchive& archive, const CentralDirectory& cd) {
    std::uint64_t cdEnd = cd.offset + cd.size;
    std::uint64_t offset = cd.offset;
    std::vector<unsigned char> scratch;
    for (std::uint64_t i = 0; i < cd.count; ++i) {
        ZipEntry entry;
        auto size = readCentralHeader(archive.file.get(), offset, cdEnd, scratch, entry);
        if (!size) return std::unexpected(size.error());
        offset += *size;
        archive.entries.push_back(std::move(entry));
    }
    // The headers have to fill the directory exactly; bytes left over mean that the count was too
    // small.
    if (offset != cdEnd) return damaged(countMismatch);
    return {};
}

// Checks the entry's local header against the central one; gives where the
// entry's data begins.
std::expected<std::uint64_t, std::string> dataOffset(const ZipArchive& archive, const ZipEntry& entry) {
    if (!fitsWithin(entry.localHeaderOffset, localHeaderSize, archive.fileSize))
        return damaged(entryText(entry) + " 的位置超出文件范围");
    std::array<unsigned char, localHeaderSize> h;
    if (auto read = readExact(archive.file.get(), entry.localHeaderOffset, h.data(), h.size()); !read)
        return std::unexpected(read.error());
    if (get32(h.data()) != localHeaderSignature) return damaged(entryText(entry) + " 的本地文件头无效");

    std::size_t nameSize = get16(h.data() + 26);
    // The local extra field may differ in length from the central one, so the start of the data
    // can only be worked out from this header.
    std::size_t extraSize = get16(h.data() + 28);
    std::uint64_t nameOffset = entry.localHeaderOffset + localHeaderSize;
    // The local sizes and CRC-32 are not compared, since a program that writes a ZIP as a stream
    // leaves them zero here and puts them after the data.
    if (get16(h.data() + 8) != entry.method || nameSize != entry.name.size())
        return damaged(entryText(entry) + " 的本地文件头与中央目录不一致");
    std::string localName(nameSize, '\0');
    if (!fitsWithin(nameOffset, nameSize + extraSize, archive.fileSize))
        return damaged(entryText(entry) + " 的位置超出文件范围");
    if (auto read = readExact(archive.file.get(), nameOffset, localName.data(), nameSize); !read)
        return std::unexpected(read.error());
    if (localName != entry.name) return damaged(entryText(entry) + " 的本地文件头与中央目录不一致");

    std::uint64_t start = nameOffset + nameSize + extraSize;
    // From here on the copy loops can read compressedSize bytes without testing the range again.
    if (!fitsWithin(start, entry.compressedSize, archive.fileSize))
        return damaged(entryText(entry) + " 的数据超出文件范围");
    return start;
}

// What has been written so far, kept by emit and compared with the central header once the copy is
// over. out is the caller's descriptor and is not closed here.
struct CopyState {
    int out;
    std::uint64_t written = 0;
    uLong crc = ::crc32(0, nullptr, 0);
};

Result emit(CopyState& state, const unsigned char* data, std::size_t size) {
    // inflate may take in data without producing any, so an empty piece is normal.
    if (size == 0) return {};
    state.crc = ::crc32(state.crc, data, static_cast<uInt>(size));
    state.written += size;
    return writeAll(state.out, reinterpret_cast<const char*>(data), size);
}

Result copyStored(int fd, std::uint64_t offset, const ZipEntry& entry, CopyState& state) {
    // Stored data is not compressed, so both sizes must agree; this is tested before a byte is
    // written.
    if (entry.compressedSize != entry.uncompressedSize) return damaged(entryText(entry) + " 的大小记录前后不一致");
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(copyBufferSize);
    std::uint64_t left = entry.compressedSize;
    while (left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, copyBufferSize));
        if (auto read = readExact(fd, offset, buffer.get(), n); !read) return read;
        if (auto written = emit(state, buffer.get(), n); !written) return written;
        offset += n;
        left -= n;
    }
    return {};
}

// Holds zlib's state for one entry, so that each return from copyDeflated releases it.
struct Inflater {
    z_stream stream{};
    bool ready = false;
    // Negative window bits mean raw deflate data, without zlib's header and checksum, which is how
    // ZIP keeps it.
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
    // zlib's inner state points back to its z_stream, so a copy would not work and would be freed
    // twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

Result copyDeflated(int fd, std::uint64_t offset, const ZipEntry& entry, CopyState& state) {
    Inflater z;
    if (!z.ready) return std::unexpected(std::string("解压器初始化失败（内存不足）"));
    auto in = std::make_unique_for_overwrite<unsigned char[]>(copyBufferSize);
    auto out = std::make_unique_for_overwrite<unsigned char[]>(copyBufferSize);
    std::uint64_t unread = entry.compressedSize;
    for (;;) {
        // Refilled only when zlib has used up the buffer, because next_in still points into it
        // until then.
        if (z.stream.avail_in == 0 && unread > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(unread, copyBufferSize));
            if (auto read = readExact(fd, offset, in.get(), n); !read) return read;
            offset += n;
            unread -= n;
            z.stream.next_in = in.get();
            z.stream.avail_in = static_cast<uInt>(n);
        }
        // Room for one byte beyond the declared size, so that an entry that
        // is longer than declared shows itself without being written.
        std::uint64_t allowed = entry.uncompressedSize - state.written;
        // The subtraction above cannot wrap, since emit never gets more than allowed. With 5 bytes
        // still allowed, room is 6, and a sixth byte is the error below. With 0 allowed, room is
        // 1, so inflate still has space to reach the end of the stream.
        std::size_t room = allowed < copyBufferSize ? static_cast<std::size_t>(allowed) + 1 : copyBufferSize;
        z.stream.next_out = out.get();
        z.stream.avail_out = static_cast<uInt>(room);
        int rc = inflate(&z.stream, Z_NO_FLUSH);
        std::size_t produced = room - z.stream.avail_out;
        if (produced > allowed) return damaged(entryText(entry) + " 解压后比记录的大小更大");
        if (auto written = emit(state, out.get(), produced); !written) return written;
        if (rc == Z_STREAM_END) return {};
        // Z_BUF_ERROR only says that no progress was possible. It is final when there is no input
        // left to give; otherwise the next round goes on with more input or an empty output
        // buffer.
        if (rc == Z_BUF_ERROR && z.stream.avail_in == 0 && unread == 0)
            return damaged(entryText(entry) + " 的压缩数据不完整");
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            // Lack of memory is reported apart, as it says nothing about the archive.
            if (rc == Z_MEM_ERROR) return std::unexpected(std::string("解压失败（内存不足）"));
            return damaged(entryText(entry) + " 的压缩数据有误");
        }
    }
}

}  // namespace

std::expected<ZipArchive, std::string> openZip(const std::string& path) {
    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());
    ZipArchive archive;
    // The archive keeps the file open, as extractZipEntry reads from it later.
    archive.file = std::move(*file);
    auto size = fileLength(archive.file.get());
    if (!size) return std::unexpected(size.error());
    archive.fileSize = *size;
    auto cd = locateCentralDirectory(archive.file.get(), archive.fileSize);
    if (!cd) return std::unexpected(cd.error());
    if (auto entries = readCentralDirectory(archive, *cd); !entries) return std::unexpected(entries.error());
    return archive;
}

std::expected<void, std::string> extractZipEntry(const ZipArchive& archive, const ZipEntry& entry, int out) {
    // Encryption and unknown methods are refused before anything is read or written.
    if (entry.encrypted) return std::unexpected(entryText(entry) + " 已加密，无法解压");
    if (entry.method != zipMethodStored && entry.method != zipMethodDeflated)
        return std::unexpected(entryText(entry) + " 使用了不支持的压缩方法 " + std::to_string(entry.method));
    auto start = dataOffset(archive, entry);
    if (!start) return std::unexpected(start.error());

    CopyState state{out};
    auto copied = entry.method == zipMethodStored ? copyStored(archive.file.get(), *start, entry, state)
                                                  : copyDeflated(archive.file.get(), *start, entry, state);
    if (!copied) return copied;
    // Catches a deflated entry that ended early; one that is too long has already failed in
    // copyDeflated.
    if (state.written != entry.uncompressedSize) return damaged(entryText(entry) + " 的大小与记录不符");
    if (state.crc != entry.crc32) return damaged(entryText(entry) + " 的 CRC-32 校验失败");
    return {};
}
