/*
 * Picks a cover picture from the files around an input and writes the FFmpeg arguments that put a
 * cover into an MP4. The folder is listed and filtered first, then matched by name alone, so the
 * matching needs no disk. The choice travels as a CoverArt, whose file field decides the rest:
 * when set, the picture is a second input; when empty, it is a stream of input 0. The argument
 * builders serve both a converting run and the remux of a finished output. If a cover has to be
 * dropped, the last functions turn its kind into the reason reported.
 */
#include "convert/cover_choice.h"

#include <array>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "system/fs.h"

namespace {

// In the order they are preferred: a folder's picture by its name first,
// then by its extension.
constexpr std::array<std::string_view, 4> pictureExtensions = {".jpg", ".jpeg", ".png", ".webp"};
constexpr std::array<std::string_view, 6> folderPictureNames = {"cover",  "folder", "front",
                                                                "poster", "album",  "albumart"};

std::optional<std::string> firstNamed(const std::vector<std::string>& names, auto&& matches) {
    for (const std::string& name : names) {
        if (matches(name)) return name;
    }
    return std::nullopt;
}

CoverArt pictureFile(CoverKind kind, const std::string& folder, const std::string& name, PathStyle style) {
    CoverArt cover;
    cover.kind = kind;
    cover.file = joinPath(folder, name, style);
    // A WebP picture has to be re-encoded, since an MP4 cover is a JPEG or a PNG; the others are
    // copied as they are.
    cover.toPng = equalFold(extension(name, style), ".webp");
    return cover;
}

}  // namespace

std::optional<CoverArt> coverPictureAmong(const std::string& input, const std::vector<std::string>& names,
                                          PathStyle style) {
    const std::string folder = dirName(input, style);
    const std::string stem = fileStem(input, style);
    auto sameStem = [&](std::string_view name) {
        // substr stops at the end of a shorter name, so this is safe to call with a name of any
        // length.
        const std::string_view head = name.substr(0, stem.size());
        return style == PathStyle::windows ? equalFold(head, stem) : head == stem;
    };
    // The extension is the outer loop, so for "film.mkv" a "film.jpg" wins over a "film.png"
    // whatever the order of the listing.
    for (std::string_view wanted : pictureExtensions) {
        auto found = firstNamed(names, [&](const std::string& name) {
            // The length is compared first: it rules out "film2.jpg" for "film", and keeps the
            // substr below from starting past the end, which would throw.
            return name.size() == stem.size() + wanted.size() && sameStem(name) &&
                   equalFold(std::string_view(name).substr(stem.size()), wanted);
        });
        if (found) return pictureFile(CoverKind::besideImage, folder, *found, style);
    }
    // Here the name outranks the extension: "cover.webp" is taken before "folder.jpg".
    for (std::string_view wanted : folderPictureNames) {
        for (std::string_view ext : pictureExtensions) {
            const std::string whole = std::string(wanted) + std::string(ext);
            auto found = firstNamed(names, [&](const std::string& name) { return equalFold(name, whole); });
            if (found) return pictureFile(CoverKind::folderImage, folder, *found, style);
        }
    }
    return std::nullopt;
}

std::optional<CoverArt> coverPictureFor(const std::string& input) {
    const std::string folder = dirName(input);
    auto names = listDir(folder);
    // A folder that cannot be listed counts as one without a picture, not as an error.
    if (!names) return std::nullopt;
    // Only a picture's name can match: the rest of a big folder needs no look.
    std::erase_if(*names, [&folder](const std::string& name) {
        const std::string ext = toLowerASCII(extension(name));
        const bool picture = ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp";
        // The extension is tested first, so only pictures cost a look at the disk; a folder called
        // "cover.jpg" is dropped here.
        return !picture || !statIsFile(joinPath(folder, name));
    });
    return coverPictureAmong(input, *names);
}

bool mp4HoldsPicture(const std::string& codec) { return codec == "mjpeg" || codec == "png"; }

std::vector<std::string> coverInputArgs(const CoverArt& cover, const std::string& shownFile) {
    if (cover.file.empty()) return {};
    return {"-i", shownFile};
}

std::vector<std::string> coverOutputArgs(const CoverArt& cover) {
    // "1:0" holds only if the picture is the second input, so the arguments of coverInputArgs must
    // directly follow those of input 0. A picture in stream 2 of the input gives "0:2" instead.
    const std::string map = cover.file.empty() ? "0:" + std::to_string(cover.stream) : "1:0";
    return {"-map", map, "-c:v", cover.toPng ? "png" : "copy", "-disposition:v:0", "attached_pic"};
}

bool coverInRun(const CoverArt& cover, bool copy) { return copy || cover.file.empty(); }

std::vector<std::string> coverRemuxArgs(const std::string& finished, const CoverArt* cover,
                                        const std::string& coverFile, const MusicTags& tags,
                                        const std::string& target) {
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-y", "-i", finished};
    if (cover) {
        auto input = coverInputArgs(*cover, coverFile);
        args.insert(args.end(), input.begin(), input.end());
    }
    // Takes only the sound from the finished file, so the cover mapped next is the first video
    // stream, the one "-disposition:v:0" marks.
    args.insert(args.end(), {"-map", "0:a"});
    if (cover) {
        auto maps = coverOutputArgs(*cover);
        args.insert(args.end(), maps.begin(), maps.end());
    }
    args.insert(args.end(), {"-c:a", "copy"});
    // Each pair is passed as one "name=value" argument; tags not named here are carried over from
    // input 0 by FFmpeg itself.
    for (const auto& [name, value] : tags) args.insert(args.end(), {"-metadata", name + "=" + value});
    // The format is named outright, so it does not hang on the extension of target, which may be a
    // temporary name.
    args.insert(args.end(), {"-f", "mp4", target});
    return args;
}

CoverProblem coverLeftOutBy(const std::string& trouble) { return {CoverProblem::Kind::placeTrouble, trouble}; }

CoverProblem coverLeftOut(const CoverArt& cover, const std::optional<std::string>& placeTrouble) {
    // Trouble with the output's place comes first: with a full disk, say, the picture itself may
    // be fine and should not be blamed.
    if (placeTrouble) return coverLeftOutBy(*placeTrouble);
    switch (cover.kind) {
        case CoverKind::besideImage:
        case CoverKind::folderImage: return {CoverProblem::Kind::pictureUnreadable, cover.file};
        case CoverKind::ownPicture: return {CoverProblem::Kind::ownPictureUnreadable};
        case CoverKind::frame: break;
    }
    return frameUnreadable;
}
