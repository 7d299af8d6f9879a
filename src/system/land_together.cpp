/*
 * Swaps a set of files in with two passes of renames. The first parks whatever holds each final
 * name, the second renames the parts into place, and only then are the parked files deleted. Moves
 * records how far both passes got, so that undo can roll back from any point.
 */
#include "system/land_together.h"

#include <optional>

#include "base/formatting.h"
#include "base/paths.h"
#include "system/fs.h"
#include "system/part_file.h"

namespace {

struct Moves {
    const std::vector<Landing>& landings;
    std::vector<std::optional<std::string>> setAside;  // where each older file waits
    std::size_t landed = 0;                            // parts that took their names

    // Back to how it was: the new files gone, the old ones in their places.
    void undo() {
        // Works from partial progress: if the second of three renames fails, landed is 1, so new
        // file 0 is deleted, parked files 0 to 2 go back, and parts 1 and 2 are deleted.
        for (std::size_t i = 0; i < landings.size(); ++i) {
            if (i < landed) removeFile(landings[i].path);
            if (i < setAside.size() && setAside[i]) (void)renameReplace(*setAside[i], landings[i].path);
            if (i >= landed) removeFile(landings[i].part);
        }
    }
};

std::string failure(const std::string& path, const std::string& why) {
    return formatText(landFailed, path.c_str(), why.c_str());
}

}  // namespace

std::expected<void, std::string> landTogether(const std::vector<Landing>& landings) {
    Moves moves{landings, {}, 0};
    moves.setAside.reserve(landings.size());
    for (const Landing& landing : landings) {
        auto info = fileStat(landing.path);
        if (!info) {
            // The empty entry keeps setAside index for index with landings, which undo relies on.
            moves.setAside.emplace_back();
            continue;
        }
        if (info->isDir) {
            moves.undo();
            return std::unexpected(formatText(landIsFolder, landing.path.c_str()));
        }
        // Creating the file reserves the name; the rename below replaces this placeholder.
        auto place = createUnique(dirName(landing.path), setAsidePattern, 0644);
        if (!place) {
            moves.undo();
            return std::unexpected(failure(landing.path, place.error()));
        }
        (void)place->file.close();
        if (auto moved = renameReplace(landing.path, place->path); !moved) {
            // Not yet in setAside, so undo would miss this placeholder.
            removeFile(place->path);
            moves.undo();
            return std::unexpected(failure(landing.path, moved.error()));
        }
        moves.setAside.emplace_back(place->path);
    }
    for (const Landing& landing : landings) {
        if (auto moved = renameReplace(landing.part, landing.path); !moved) {
            moves.undo();
            return std::unexpected(failure(landing.path, moved.error()));
        }
        ++moves.landed;
    }
    for (const auto& old : moves.setAside) {
        if (old) removeFile(*old);
    }
    return {};
}
