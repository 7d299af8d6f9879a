// The download sources of the test build of the tool (sorbelitune_loopback),
// linked in place of the shipped list: the loopback server's port is known
// only once a test runs, so the list comes from SORBELITUNE_TEST_SOURCES,
// "ARCHIVE_URL|CHECKSUM_URL" entries separated by spaces. Unset or empty
// gives a build without sources. The shipped program has no such variable.
#include "supply/ffmpeg_download.h"

#include <cstdlib>
#include <sstream>

const std::vector<DownloadSource>& downloadSources() {
    static const std::vector<DownloadSource> sources = [] {
        std::vector<DownloadSource> list;
        const char* text = std::getenv("SORBELITUNE_TEST_SOURCES");
        std::istringstream entries(text ? text : "");
        for (std::string entry; entries >> entry;) {
            const auto bar = entry.find('|');
            if (bar == std::string::npos)
                list.push_back({entry, ""});
            else
                list.push_back({entry.substr(0, bar), entry.substr(bar + 1)});
        }
        return list;
    }();
    return sources;
}
