// Fetching an FFmpeg ZIP archive from the build's download sources, one after
// the other until one works, checking it against the checksum its source
// publishes, and unpacking the FFmpeg executable from it. Only a verified
// archive is ever unpacked. While bytes arrive, their count is reported.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "supply/supply_reporter.h"

// One place to download from: the archive, and the checksum file published
// beside it (sha256sum lines, or one bare SHA-256 digest).
struct DownloadSource {
    std::string archiveUrl;
    std::string checksumUrl;
};

// The sources this build downloads from, in the order they are tried; set
// when the program is built (SORBELITUNE_DOWNLOAD_SOURCES) and possibly empty.
const std::vector<DownloadSource>& downloadSources();

// Creates dir, then tries each source in turn: download into a temporary
// "ffmpeg-*.zip" in the temporary folder, verify its SHA-256, unpack the
// executable to dir/ffmpeg. Before every attempt but the first it says
// "下载失败，换下一个源..." with the previous attempt's error. Gives the
// unpacked path, or the last attempt's error ("没有可用的下载地址" when there
// are no sources). The temporary files are gone on every way out, and the
// download's progress has ended.
std::expected<std::string, std::string> downloadFFmpeg(const std::string& dir,
                                                       const std::vector<DownloadSource>& sources,
                                                       SupplyReporter& reporter);

// Copies the first non-folder entry whose base name equals the FFmpeg
// executable's name (simple case folding) to dest, through dest + ".part"
// and a rename: dest changes only when a complete, CRC-checked copy is
// there. The ".part" file is deleted on failure. The run bit is set.
std::expected<void, std::string> extractFFmpegExe(const std::string& archive, const std::string& dest);

// The last element of an entry name: after the last "/" or "\", once
// separators at the end are removed.
std::string entryBaseName(std::string_view name);
