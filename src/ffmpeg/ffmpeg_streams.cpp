/*
 * Reads FFmpeg's listing of input 0 and reduces it to the audio and video streams it names.
 * InputListing::line is the entry: it tracks whether the current line belongs to input 0 and hands
 * such lines to the two stream parsers. Both parsers start with streamHead, which peels off the
 * number, id and language; the small take helpers consume text from the front of a view, so each
 * step begins where the last one stopped. Lines must arrive trimmed and in printed order, because
 * a tag line belongs to the stream listed before it.
 */
#include "ffmpeg/ffmpeg_streams.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "base/paths.h"
#include "base/text.h"

namespace {

// A whole number at the start of text, consumed; nullopt without digits or
// when it does not fit.
std::optional<int> takeNumber(std::string_view& text) {
    // Digits are counted first so that a sign is not accepted. On failure text stays as it was,
    // and channelsOfLayout and streamHead then give up.
    std::size_t digits = 0;
    while (digits < text.size() && isASCIIDigit(text[digits])) ++digits;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
    if (digits == 0 || ec != std::errc()) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// The text of a bracketed group at the start ("[0x101]", "(jpn)"), consumed.
std::optional<std::string_view> takeGroup(std::string_view& text, char open, char close) {
    if (text.empty() || text.front() != open) return std::nullopt;
    // The first closing bracket ends the group, so nesting of the same kind is not followed.
    // "[0x101](jpn)" yields "0x101" and leaves "(jpn)"; without a closing bracket nothing is
    // consumed.
    std::size_t end = text.find(close);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view inside = text.substr(1, end - 1);
    text.remove_prefix(end + 1);
    return inside;
}

// The parts between ", " of the codec description, with the brackets' own
// commas left inside.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(' || text[i] == '[') ++depth;
        // A stray closing bracket must not push depth below zero, or later commas would no longer
        // count as separators.
        if ((text[i] == ')' || text[i] == ']') && depth > 0) --depth;
        if (text[i] == ',' && depth == 0) {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
            while (start < text.size() && text[start] == ' ') ++start;
            // The loop's ++i then lands exactly on start, the first character after the spaces.
            // start is at least 1 here, so this cannot wrap.
            i = start - 1;
        }
    }
    // The last field is added even when empty, so the result has at least one element and
    // fields[0] in parseAudioStreamLine is valid.
    fields.push_back(text.substr(start));
    return fields;
}

// "aac (LC) (mp4a / 0x6134706D)": the codec, and the first group that is not
// a codec tag ("xxxx / 0x...") as the profile.
void readCodec(std::string_view field, AudioTrack& track) {
    std::size_t space = field.find(' ');
    track.codec = std::string(field.substr(0, space));
    if (space == std::string_view::npos) return;
    std::string_view rest = field.substr(space + 1);
    while (auto group = takeGroup(rest, '(', ')')) {
        // For "aac (LC) ([15][0][0][0] / 0x000F)" the first group, "LC", becomes the profile. For
        // "aac (mp4a / 0x6134706D)" the tag is passed over and the profile stays empty.
        if (group->find(" / 0x") == std::string_view::npos) {
            track.profile = std::string(*group);
            return;
        }
        if (rest.starts_with(' ')) rest.remove_prefix(1);
    }
}

}  // namespace

int channelsOfLayout(std::string_view layout) {
    struct Named {
        std::string_view name;
        int channels;
    };
    constexpr Named names[] = {{"mono", 1},      {"stereo", 2},    {"downmix", 2}, {"binaural", 2},      {"quad", 4},
                               {"hexagonal", 6}, {"octagonal", 8}, {"cube", 8},    {"hexadecagonal", 16}};
    // "5.1(side)", "quad(side)": the variant does not change the count.
    std::string_view base = layout.substr(0, layout.find('('));
    for (const Named& n : names) {
        if (base == n.name) return n.channels;
    }
    std::string_view text = base;
    // "6 channels" returns 6 here. For "5.1" the number 5 is consumed but ".1" follows, so the sum
    // below starts again from base.
    if (auto count = takeNumber(text); count && (text == " channels" || text == " channel")) return *count;
    // "7.1", "22.2": the full-range channels and the low-frequency ones.
    text = base;
    long total = 0;
    for (;;) {
        auto part = takeNumber(text);
        if (!part) return 0;
        // "5.1" adds 5 and 1 to give 6, and "5.1.2" gives 8. A missing part, as in "5.", or any
        // other character between numbers makes the layout unknown, 0.
        total += *part;
        if (total > INT_MAX) return 0;
        if (text.empty()) return static_cast<int>(total);
        if (text.front() != '.') return 0;
        text.remove_prefix(1);
    }
}

namespace {

// "Stream #0:2[0x101](jpn): <Kind>: ...": the stream's number, its language
// and what follows the kind.
struct StreamHead {
    int index = 0;
    // Both views point into the line given to streamHead, so the parsers copy what they keep into
    // strings.
    std::string_view language;
    std::string_view rest;
};

std::optional<StreamHead> streamHead(std::string_view line, std::string_view kind) {
    constexpr std::string_view prefix = "Stream #0:";
    if (!line.starts_with(prefix)) return std::nullopt;
    StreamHead head;
    head.rest = line.substr(prefix.size());
    auto index = takeNumber(head.rest);
    if (!index) return std::nullopt;
    head.index = *index;
    // The id in square brackets is optional and dropped. It has to be taken before the language,
    // since FFmpeg prints them in that order.
    takeGroup(head.rest, '[', ']');
    if (auto language = takeGroup(head.rest, '(', ')')) head.language = *language;
    // Mapping lines such as "Stream #0:1 -> #0:0 (copy)" fail here, because an arrow stands where
    // the kind should be.
    if (!head.rest.starts_with(kind)) return std::nullopt;
    head.rest.remove_prefix(kind.size());
    return head;
}

}  // namespace

std::optional<AudioTrack> parseAudioStreamLine(std::string_view line) {
    auto head = streamHead(line, ": Audio: ");
    if (!head) return std::nullopt;
    AudioTrack track;
    track.index = head->index;
    track.language = std::string(head->language);
    std::string_view rest = head->rest;
    // The flags follow the last field: "fltp, 69 kb/s (default) (forced)".
    track.isDefault = rest.find(" (default)") != std::string_view::npos;
    std::vector<std::string_view> fields = splitFields(rest);
    readCodec(fields[0], track);
    if (track.codec.empty()) return std::nullopt;
    // The layout is the field right after the sample rate, so the search stops one short of the
    // end. Without such a pair channels stays 0.
    for (std::size_t i = 1; i + 1 < fields.size(); ++i) {
        if (fields[i].ends_with(" Hz")) {
            std::string_view layout = fields[i + 1];
            // Flags are cut when the layout is the last field: "stereo (default)" becomes
            // "stereo". "5.1(side)" has no space before its bracket and stays whole.
            layout = layout.substr(0, layout.find(" ("));
            track.channels = channelsOfLayout(layout);
            break;
        }
    }
    return track;
}

std::optional<VideoStream> parseVideoStreamLine(std::string_view line) {
    auto head = streamHead(line, ": Video: ");
    if (!head) return std::nullopt;
    VideoStream video;
    video.index = head->index;
    // The name ends at a space or a comma, since a profile may follow or not: "h264 (High),
    // yuv420p" and "png, rgb24" give "h264" and "png".
    video.codec = std::string(head->rest.substr(0, head->rest.find_first_of(" ,")));
    if (video.codec.empty()) return std::nullopt;
    video.attachedPicture = head->rest.find("(attached pic)") != std::string_view::npos;
    return video;
}

void InputListing::line(std::string_view trimmed) {
    if (trimmed.starts_with("Input #")) {
        // Another input's header closes the section for input 0, while sawInput stays set once it
        // has been seen.
        inInput = trimmed.starts_with("Input #0,");
        sawInput = sawInput || inInput;
    } else if (trimmed.starts_with("Output #") || trimmed.starts_with("Stream mapping:")) {
        inInput = false;
    } else if (inInput) {
        // A stream in several programs of an MPEG-TS is listed under each.
        auto track = parseAudioStreamLine(trimmed);
        if (track && std::none_of(tracks.begin(), tracks.end(),
                                  [&](const AudioTrack& known) { return known.index == track->index; })) {
            tracks.push_back(std::move(*track));
        }
        auto video = parseVideoStreamLine(trimmed);
        // Any new stream line ends the tags of the previous video. This must come before the push
        // below sets inVideo again; a repeated listing leaves it false, so its tags are ignored.
        if (trimmed.starts_with("Stream #")) inVideo = false;
        if (video && std::none_of(videos.begin(), videos.end(),
                                  [&](const VideoStream& known) { return known.index == video->index; })) {
            videos.push_back(std::move(*video));
            inVideo = true;
        } else if (inVideo && trimmed.starts_with("filename") && trimmed.find(':') != std::string_view::npos) {
            // videos.back() exists because inVideo is set only right after a push. Cutting at the
            // first colon keeps later colons in the name.
            videos.back().fileName = std::string(trimSpace(trimmed.substr(trimmed.find(':') + 1)));
        }
    }
}

const VideoStream* ownPictureAmong(const std::vector<VideoStream>& videos) {
    const VideoStream* chosen = nullptr;
    // One worse than the worst rank, so the first picture is taken whatever its name. The strict
    // comparison below then keeps the earlier of two equals.
    int chosenRank = 3;
    for (const VideoStream& stream : videos) {
        if (!stream.attachedPicture) continue;
        const std::string name = toLowerASCII(fileStem(stream.fileName));
        const int rank = name == "cover" ? 0 : name == "small_cover" ? 1 : 2;
        if (rank < chosenRank) {
            chosen = &stream;
            chosenRank = rank;
        }
    }
    // The result points into the caller's vector and holds only as long as that vector is not
    // changed.
    return chosen;
}

bool hasMovingVideo(const std::vector<VideoStream>& videos) {
    return std::any_of(videos.begin(), videos.end(), [](const VideoStream& stream) { return !stream.attachedPicture; });
}
