// The build's download sources. Kept alone in this file so that a test build
// can link its own list in place of this one.
#include "supply/ffmpeg_download.h"

const std::vector<DownloadSource>& downloadSources() {
    static const std::vector<DownloadSource> sources{
// {"archive URL", "checksum URL"}, entries made from SORBELITUNE_DOWNLOAD_SOURCES.
#include "download_sources.inc"
    };
    return sources;
}
