#include "convert/split_args.h"

#include <algorithm>
#include <cstdio>

namespace {

void appendTags(std::vector<std::string>& args, const SplitRequest& request, std::size_t i) {
    const std::string track = std::to_string(i + 1) + "/" + std::to_string(request.outputs.size());
    args.insert(args.end(), {"-map_chapters", "-1", "-metadata", "title=" + request.outputs[i].title, "-metadata",
                             "track=" + track, "-metadata", "album=" + request.album});
}

// A copied piece is cut by "-ss" on its output, which drops every packet
// before its start, the cover's among them: each copied piece reads the
// picture file as an input of its own, moved to the piece's start.
bool coverPerPiece(const SplitRequest& request) { return request.cover && request.copy; }

// The one packet of a piece's cover must fall inside the piece: "-ss" drops
// what comes before it, and a picture's time is rounded down to its frame
// rate (1/25 s), so a cover at the very start of a piece that begins at
// 3.010 s would land at 3.000 s and be dropped.
std::chrono::nanoseconds coverTime(const SplitOutput& out) {
    std::chrono::nanoseconds inside = std::chrono::milliseconds(100);
    if (out.to) inside = std::min(inside, (*out.to - out.from) / 2);
    return out.from + inside;
}

void appendCoverInputs(std::vector<std::string>& args, const SplitRequest& request) {
    if (!request.cover) return;
    if (!coverPerPiece(request)) {
        auto input = coverInputArgs(*request.cover, request.coverFile);
        args.insert(args.end(), input.begin(), input.end());
        return;
    }
    for (const SplitOutput& out : request.outputs) {
        if (out.from.count() > 0) args.insert(args.end(), {"-itsoffset", ffmpegSeconds(coverTime(out))});
        args.insert(args.end(), {"-i", request.coverFile});
    }
}

void appendCover(std::vector<std::string>& args, const SplitRequest& request, std::size_t piece) {
    if (!request.cover) return;
    auto maps = coverOutputArgs(*request.cover);
    if (coverPerPiece(request)) maps[1] = std::to_string(piece + 1) + ":0";
    args.insert(args.end(), maps.begin(), maps.end());
}

std::string filterGraph(const SplitRequest& request) {
    const std::size_t n = request.outputs.size();
    std::string graph = "[0:" + std::to_string(request.stream) + "]asplit=" + std::to_string(n);
    for (std::size_t i = 0; i < n; ++i) graph += "[p" + std::to_string(i) + "]";
    for (std::size_t i = 0; i < n; ++i) {
        const SplitOutput& out = request.outputs[i];
        std::string trim;
        if (out.from.count() > 0) trim = "start=" + ffmpegSeconds(out.from);
        if (out.to) trim += (trim.empty() ? "" : ":") + ("end=" + ffmpegSeconds(*out.to));
        graph += ";[p" + std::to_string(i) + "]";
        if (!trim.empty()) graph += "atrim=" + trim + ",";
        graph += "asetpts=PTS-STARTPTS[c" + std::to_string(i) + "]";
    }
    return graph;
}

}  // namespace

std::string ffmpegSeconds(std::chrono::nanoseconds time) {
    const long long micro = time.count() / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%06lld", micro / 1000000, micro % 1000000);
    return text;
}

std::vector<std::string> splitArgs(const SplitRequest& request) {
    const std::string stream = "0:" + std::to_string(request.stream);
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-y", "-i", request.input};
    appendCoverInputs(args, request);
    if (!request.copy) args.insert(args.end(), {"-filter_complex", filterGraph(request)});
    for (std::size_t i = 0; i < request.outputs.size(); ++i) {
        const SplitOutput& out = request.outputs[i];
        if (request.copy) {
            args.insert(args.end(), {"-map", stream, "-c:a", "copy"});
            // A piece that starts inside the track starts its own time line at 0.
            if (out.from.count() > 0)
                args.insert(args.end(), {"-ss", ffmpegSeconds(out.from), "-avoid_negative_ts", "make_zero"});
            if (out.to) args.insert(args.end(), {"-to", ffmpegSeconds(*out.to)});
        } else {
            args.insert(args.end(), {"-map", "[c" + std::to_string(i) + "]", "-c:a", "aac", "-b:a", request.bitrate});
            if (request.downmix) args.insert(args.end(), {"-ac", "2"});
            args.insert(args.end(), {"-map_metadata:s:a", "0:s:" + std::to_string(request.stream)});
        }
        appendCover(args, request, i);
        appendTags(args, request, i);
        args.insert(args.end(), {"-f", "mp4", out.file});
    }
    args.insert(args.end(), {"-map", stream, "-c:a", "copy", "-f", "null", "-"});
    return args;
}
