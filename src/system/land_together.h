// Several finished files that belong together (the pieces of one source) land
// under their final names all at once or not at all. Files already under
// those names are first moved aside to temporary names in their folders; only
// when every one of them could be moved do the new files take their names,
// and only when all of them did are the old ones deleted. Any failure puts
// the old files back, and leaves neither a new file nor a temporary one.
#pragma once

#include <expected>
#include <string>
#include <vector>

struct Landing {
    std::string part;  // the finished file
    std::string path;  // its final name
};

// The pattern of the temporary name an older file waits under, "*" a random
// number.
inline constexpr const char* setAsidePattern = ".sorbelitune-*.old";

// On failure every part is deleted and the error says, in plain Chinese,
// which name could not be written and why.
std::expected<void, std::string> landTogether(const std::vector<Landing>& landings);
