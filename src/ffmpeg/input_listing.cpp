/*
 * Feeds each line to the stream and detail readers until input 0 is complete, then takes the first
 * mapped stream from the mapping lines.
 */
#include "ffmpeg/input_listing.h"

#include "base/text.h"

namespace {

// "Stream #0:1 -> #0:0 (copy)": "0:1".
std::string mappedFrom(std::string_view trimmed) {
    constexpr std::string_view prefix = "Stream #";
    const std::size_t arrow = trimmed.find(" -> #");
    if (!trimmed.starts_with(prefix) || arrow == std::string_view::npos) return {};
    std::string_view id = trimmed.substr(prefix.size(), arrow - prefix.size());
    // A subtitle or data stream may carry a program or a name: "0:2[0x101]".
    return std::string(id.substr(0, id.find_first_of("[(")));
}

}  // namespace

void ListingReader::line(std::string_view raw) {
    const std::string_view trimmed = trimSpace(raw);
    // Output streams are also printed as "Stream #0:", so reading has to stop here. The line that
    // ends the input still reaches both readers.
    if (!complete()) {
        streams_.line(trimmed);
        facts_.details.line(raw);
    }
    if (trimmed.starts_with("Stream mapping:")) {
        inMapping_ = true;
    } else if (inMapping_ && !mapped()) {
        facts_.mappedAudio = mappedFrom(trimmed);
    }
}

InputFacts ListingReader::facts() const {
    // facts_ itself holds only details and mappedAudio; the rest is copied from streams_.
    InputFacts facts = facts_;
    facts.listed = streams_.sawInput;
    facts.tracks = streams_.tracks;
    facts.videos = streams_.videos;
    return facts;
}
