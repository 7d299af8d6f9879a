/*
 * Downloads an archive, checks it and unpacks one executable, moving to the next source when any
 * of these steps fails. downloadFFmpeg owns a single temporary archive that each attempt empties
 * and fills again in tryOneSource. There verifyArchive compares its SHA-256 with the source's
 * checksum text before extractFFmpegExe opens it. The reporter hears of progress while the archive
 * downloads, and of the end when downloadFFmpeg returns.
 */
#include "supply/ffmpeg_download.h"

#include "base/names.h"
#include "base/paths.h"
#include "base/text.h"
#include "supply/checksum.h"
#include "supply/http_client.h"
#include "supply/sha256.h"
#include "supply/zip_reader.h"
#include "system/fs.h"
#include "system/part_file.h"

namespace {

// The unpacked program must be runnable where run bits exist.
constexpr int unpackedMode = 0755;
constexpr int temporaryMode = 0600;
// Published checksum files are a few lines; anything larger is not one.
constexpr std::size_t checksumTextLimit = 1024 * 1024;

// A file in the temporary folder, closed and deleted when it goes away.
struct TemporaryFile {
    FileHandle file;
    std::string path;

    TemporaryFile(FileHandle f, std::string p) : file(std::move(f)), path(std::move(p)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Closed first, because Windows normally refuses to delete a file that is still open.
    ~TemporaryFile() {
        (void)file.close();
        removeFile(path);
    }

    // Empty again and open for writing at its first byte.
    std::expected<void, std::string> reopenEmpty() {
        (void)file.close();
        // Truncation drops what a failed attempt wrote; a shorter archive would otherwise keep the
        // old bytes at its end.
        auto reopened = createTruncate(path, temporaryMode);
        if (!reopened) return std::unexpected(reopened.error());
        file = std::move(*reopened);
        return {};
    }
};

std::expected<std::string, std::string> fetchChecksumText(const std::string& url) {
    auto created = createUnique(tempDir(), "ffmpeg-*.sha256", temporaryMode);
    if (!created) return std::unexpected(created.error());
    TemporaryFile sums(std::move(created->file), created->path);
    // The empty callback keeps this small download out of the reported progress.
    if (auto got = httpGet(url, sums.file.get(), [](std::int64_t, std::int64_t) {}); !got) {
        return std::unexpected("无法下载校验文件: " + got.error());
    }
    (void)sums.file.close();
    auto text = readWholeFile(sums.path, checksumTextLimit);
    if (!text) return std::unexpected(text.error());
    // Over the limit the read is incomplete, and part of a checksum file is refused rather than
    // searched.
    if (!text->complete) return std::unexpected(std::string("校验文件太大，不像是校验文件"));
    return std::move(text->bytes);
}

// The archive must match the digest its source publishes before anything in
// it is unpacked.
std::expected<void, std::string> verifyArchive(const std::string& archivePath, const DownloadSource& source) {
    if (source.checksumUrl.empty()) {
        return std::unexpected(std::string("这个下载源没有校验文件，不能确认下载内容"));
    }
    auto text = fetchChecksumText(source.checksumUrl);
    if (!text) return std::unexpected(text.error());
    // The checksum lines are searched for the name in the archive's URL, since the temporary file
    // has a made-up name of its own.
    auto expected = expectedDigest(*text, urlFileName(source.archiveUrl));
    if (!expected) return std::unexpected(expected.error());
    auto actual = sha256File(archivePath);
    if (!actual) return std::unexpected(actual.error());
    return verifyDigest(*actual, *expected);
}

// One full attempt, in an order that matters: empty the file, download, close the handle, verify
// by path, unpack to dest. An error in the first steps returns before the unpacking, so a source
// with a wrong digest leaves dest untouched.
std::expected<void, std::string> tryOneSource(TemporaryFile& archive, const DownloadSource& source,
                                              const std::string& dest, SupplyReporter& reporter) {
    if (auto emptied = archive.reopenEmpty(); !emptied) return emptied;
    const HttpProgress progress = [&reporter](std::int64_t done, std::int64_t total) {
        reporter.downloadProgress(done, total);
    };
    if (auto got = httpGet(source.archiveUrl, archive.file.get(), progress); !got) return got;
    (void)archive.file.close();
    if (auto verified = verifyArchive(archive.path, source); !verified) return verified;
    return extractFFmpegExe(archive.path, dest);
}

// The progress of a download ends on every way out.
struct DownloadShown {
    SupplyReporter& reporter;
    ~DownloadShown() { reporter.downloadEnded(); }
};

}  // namespace

std::expected<std::string, std::string> downloadFFmpeg(const std::string& dir,
                                                       const std::vector<DownloadSource>& sources,
                                                       SupplyReporter& reporter) {
    // Declared before everything else, so its destructor runs last and also covers a failed
    // createDirs.
    DownloadShown shown{reporter};
    if (auto made = createDirs(dir); !made) return std::unexpected(made.error());
    auto created = createUnique(tempDir(), "ffmpeg-*.zip", temporaryMode);
    if (!created) return std::unexpected(created.error());
    TemporaryFile archive(std::move(created->file), created->path);

    const std::string dest = joinPath(dir, ffmpegFileName);
    // Stays the result when sources is empty, since the loop then never runs.
    std::string lastError = "没有可用的下载地址";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0) reporter.line(Tone::plain, "下载失败，换下一个源..." + lastError);
        auto attempt = tryOneSource(archive, sources[i], dest, reporter);
        if (attempt) return dest;
        lastError = attempt.error();
    }
    return std::unexpected(lastError);
}

// Handles both separators, even mixed: a/b\c.exe gives c.exe, a/b/ gives b, and a name of
// separators alone gives an empty string.
std::string entryBaseName(std::string_view name) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    while (!name.empty() && separator(name.back())) name.remove_suffix(1);
    std::size_t start = name.size();
    while (start > 0 && !separator(name[start - 1])) --start;
    return std::string(name.substr(start));
}

std::expected<void, std::string> extractFFmpegExe(const std::string& archive, const std::string& dest) {
    auto zip = openZip(archive);
    if (!zip) return std::unexpected(zip.error());
    const ZipEntry* chosen = nullptr;
    for (const ZipEntry& entry : zip->entries) {
        // A folder can bear the executable's name, so folders are passed over before names are
        // compared.
        if (entry.isFolder) continue;
        if (equalFold(entryBaseName(entry.name), ffmpegFileName)) {
            // Points into zip->entries, so zip must stay alive and unchanged until the copy is
            // done.
            chosen = &entry;
            break;
        }
    }
    if (!chosen) return std::unexpected("压缩包里没有找到 " + std::string(ffmpegFileName));

    return writeThroughPart(dest, unpackedMode, [&](int fd) { return extractZipEntry(*zip, *chosen, fd); });
}
