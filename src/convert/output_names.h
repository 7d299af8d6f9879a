// Every rule that names a job's output: the derived name beside the input or
// in the -d folder (below it, in the folders a file was found in), the -o
// target, the "video target.m4a" form, "_converted" for an output that is its
// own input, and "_2", "_3", ... for one that would write over a file of the
// batch or is the name of a folder.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "system/fs.h"

// Whether the trimmed path's extension is ".m4a", ignoring case.
bool isM4AName(std::string_view path, PathStyle style = hostPathStyle);

// The trimmed path's extension, as written, when it is that of an audio
// format other than .m4a (.mp3, .aac, .wav, .flac, .ogg, .oga, .opus, .wma,
// .ac3, .amr, .ape, .aif, .aiff; any case); nullopt otherwise.
std::optional<std::string> otherAudioExtension(std::string_view path, PathStyle style = hostPathStyle);

// The stem of the input's base name plus ".m4a", in outdir when it is not
// empty, else beside the input.
std::string deriveOutput(std::string_view input, std::string_view outdir, PathStyle style = hostPathStyle);

// The output with "_converted" before its extension (or at its end).
std::string withConvertedSuffix(std::string_view output, PathStyle style = hostPathStyle);

// The output with "_<n>" before its extension (or at its end).
std::string withNumberSuffix(std::string_view output, int n, PathStyle style = hostPathStyle);

// How the entries of a batch are read.
struct TargetForm {
    bool refused = false;                    // -o with other than exactly one entry
    std::optional<std::string> fixedOutput;  // the -o value or the named target, exactly as typed
    std::size_t inputCount = 0;              // the leading entries that are inputs
};

// -o takes exactly one entry. Without -o and -d, two entries "video
// target.m4a" (not picked in the dialog) are one conversion into the target.
// Otherwise every entry is an input.
TargetForm targetFormOf(const std::vector<std::string>& entries, std::string_view output, std::string_view outdir,
                        bool fromDialog);

// The text that all spellings of one path share: made absolute against
// currentDir, cleaned and case-folded; when it cannot be made absolute, the
// text as given, case-folded (kept apart from the absolute ones).
std::string pathKey(std::string_view path, std::string_view currentDir);

// Whether two paths name the same file: equal once made absolute and cleaned,
// ignoring case, or the same existing file.
bool samePath(std::string_view a, std::string_view b);

struct SourceFile {
    std::string path;                      // cleaned, as it will be passed on
    std::optional<FileIdentity> identity;  // when the system told it
    std::string below = {};                // its path below the folder input it was found in; empty when named
};

// Whether the path, as given for -o, names a folder: it ends in a separator or
// is an existing folder.
bool namesFolder(std::string_view path, PathStyle style = hostPathStyle);

// What a name is on disk: nothing (no identity), a file, or a folder.
struct ExistingName {
    std::optional<FileIdentity> identity;
    bool isFolder = false;
};
using IdentityLookup = std::function<ExistingName(const std::string& path)>;

// One output per input, in order. An output that is its input gets
// "_converted" (once, not checked again). Then one that is any input of the
// batch or an earlier output, by its key or by its identity, or an existing
// folder, gets the first free "_2", "_3", ... Each candidate name is looked
// up once.
std::vector<std::string> outputNames(const std::vector<SourceFile>& inputs, const TargetForm& form,
                                     std::string_view outdir, std::string_view currentDir,
                                     const IdentityLookup& lookup);

// The same with the file system's own look-up.
std::vector<std::string> outputNames(const std::vector<SourceFile>& inputs, const TargetForm& form,
                                     std::string_view outdir, std::string_view currentDir);
