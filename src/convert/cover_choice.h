// Where the cover of a -music output comes from, in the order tried: a
// picture beside the input under its own name, the folder's picture, the
// input's own picture, a frame of its video. The first two are files, found
// here; the input's picture and the frame are FFmpeg's business
// (frame_grab.h). How a cover joins a run is written here once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"

// Tags an output is given: name, value.
using MusicTags = std::vector<std::pair<std::string, std::string>>;

enum class CoverKind { besideImage, folderImage, ownPicture, frame };

struct CoverArt {
    CoverKind kind = CoverKind::besideImage;
    std::string file;                // the picture the run reads as its input 1; empty: input 0's own stream
    int stream = 0;                  // the stream of input 0 that is its picture (ownPicture)
    bool toPng = false;              // turned into PNG: an MP4 cover is a JPEG or a PNG
    std::chrono::nanoseconds at{0};  // where the frame was taken (frame)
    std::string codec = {};          // the picture's, where FFmpeg named it (ownPicture)

    bool operator==(const CoverArt&) const = default;
};

// Among the names in the input's folder: "<name>.jpg", ".jpeg", ".png",
// ".webp" (the extension in any case, and on Windows, where names differ not
// by case, the name too), else the folder's picture: "cover", "folder",
// "front", "poster", "album" or "albumart" in that order, each with those
// extensions (any case). The file is the folder joined with the name found.
std::optional<CoverArt> coverPictureAmong(const std::string& input, const std::vector<std::string>& names,
                                          PathStyle style = hostPathStyle);

// The same for the folder as it is now; only regular files count.
std::optional<CoverArt> coverPictureFor(const std::string& input);

// Whether an image codec is one an MP4 cover holds as it is.
bool mp4HoldsPicture(const std::string& codec);

// The cover's part of a run that writes one MP4 file: its input (after input
// 0, as the run is to read it), and its map, codec and the mark that makes it
// the file's picture rather than a video track. `input` gives the file's
// name as the command is to show it.
std::vector<std::string> coverInputArgs(const CoverArt& cover, const std::string& shownFile);
std::vector<std::string> coverOutputArgs(const CoverArt& cover);

// Whether the run that converts the sound carries the cover itself: a copy
// does, and so does any run for a picture of input 0. An encoding run given a
// picture file as a second input reads its input on threads of its own and
// was measured slower by more than the cover is worth; the picture joins the
// finished output instead (coverRemuxArgs).
bool coverInRun(const CoverArt& cover, bool copy);

// A finished output (`finished`, as FFmpeg is to read it) with the picture
// file added as its cover (when given) and the tags set, written to target:
// the sound, its chapters and its other tags as they are.
std::vector<std::string> coverRemuxArgs(const std::string& finished, const CoverArt* cover,
                                        const std::string& coverFile, const MusicTags& tags, const std::string& target);

// Why a -music output has no cover.
struct CoverProblem {
    enum class Kind {
        pictureUnreadable,     // the picture file `detail` could not be read
        ownPictureUnreadable,  // the input's own picture could not be read
        frameUnreadable,       // the video gave no frame
        placeTrouble           // the output's place was at fault; `detail` says how, in describeFailure's words
    };
    Kind kind = Kind::frameUnreadable;
    std::string detail = {};

    bool operator==(const CoverProblem&) const = default;
};

// The video gave no frame.
inline const CoverProblem frameUnreadable{CoverProblem::Kind::frameUnreadable};

// Why a cover that made its run fail was left out. placeTrouble: what the
// run said of the output's place (a full disk, say), which is then the reason.
CoverProblem coverLeftOut(const CoverArt& cover, const std::optional<std::string>& placeTrouble = std::nullopt);

// Why a cover was left out when the output's place, not the picture, was at
// fault.
CoverProblem coverLeftOutBy(const std::string& trouble);
