/*
 * Turns the facts and outcome of a job into toned lines of Chinese text, without printing anything
 * itself. The outcome's end decides the shape: a landed job gets a success line followed by split
 * remarks, the cover and the notices, in that order, while a failed or unstarted one gets its
 * reason, command and last output. Notices are worded by overloads of one function, chosen by the
 * type each notice holds. No state is kept between calls.
 */
#include "app/job_lines.h"

#include <chrono>
#include <cstddef>
#include <variant>

#include "base/formatting.h"
#include "base/paths.h"

namespace {

// Every line under a job's header starts here.
constexpr const char* resultIndent = "      ";

ShownLine under(Tone tone, const std::string& text) { return {tone, resultIndent + text}; }

// What the "[OK]" line adds in brackets: a copied track, the chapters -music
// carried along.
std::string successRemarks(const JobOutcome& outcome) {
    // The remarks are collected first so that the brackets appear only when there is something to
    // put in them: a copied track with 3 chapters gives "（原音轨直接复制，含 3 个章节）", neither gives an
    // empty string.
    std::vector<std::string> remarks;
    if (outcome.copied) remarks.emplace_back("原音轨直接复制");
    if (outcome.chapters > 0) remarks.push_back("含 " + std::to_string(outcome.chapters) + " 个章节");
    if (remarks.empty()) return {};
    std::string text = "（" + remarks[0];
    for (std::size_t i = 1; i < remarks.size(); ++i) text += "，" + remarks[i];
    return text + "）";
}

std::string successLine(const JobOutcome& outcome) {
    const std::string size = humanSize(outcome.size);
    const std::string elapsed = durationText(roundToMillisecond(outcome.elapsed));
    // A split that produced no separate files takes the single-file wording below, and landedLines
    // then adds why. The split wording carries the copy remark in its own format string, so
    // successRemarks isn't called for it and would repeat it.
    if (outcome.split && outcome.split->files > 0) {
        return formatText(outcome.copied ? "[OK] 分成 %d 个文件，共 %s，用时 %s（原音轨直接复制）"
                                         : "[OK] 分成 %d 个文件，共 %s，用时 %s",
                          static_cast<int>(outcome.split->files), size.c_str(), elapsed.c_str());
    }
    return formatText("[OK] %s，用时 %s", size.c_str(), elapsed.c_str()) + successRemarks(outcome);
}

// Where the cover of a -music output came from.
std::string coverLine(const CoverArt& cover) {
    switch (cover.kind) {
        case CoverKind::besideImage: return "封面: " + baseName(cover.file);
        case CoverKind::folderImage: return "封面: 文件夹里的 " + baseName(cover.file);
        case CoverKind::ownPicture: return "封面: 源文件自带的封面";
        // A frame leaves the switch for the return below, which is the only wording that needs the
        // position in the video.
        case CoverKind::frame: break;
    }
    return "封面: " + fmtDur(cover.at) + " 的画面";
}

std::string noticeText(const CoverProblem& problem) {
    switch (problem.kind) {
        case CoverProblem::Kind::pictureUnreadable:
            return "注意: 封面图片 " + baseName(problem.detail) + " 读不出来，没有加封面";
        case CoverProblem::Kind::ownPictureUnreadable: return "注意: 源文件自带的封面读不出来，没有加封面";
        case CoverProblem::Kind::placeTrouble: return "注意: 没有加封面：" + problem.detail;
        case CoverProblem::Kind::frameUnreadable: break;
    }
    return "注意: 视频画面读不出来，没有加封面";
}

std::string noticeText(const TrackNotice& notice) {
    switch (notice.kind) {
        // Leaves for the return at the end, so every path through the function yields a text.
        case TrackNotice::Kind::unlabelledTaken: break;
        case TrackNotice::Kind::reencoded:
            return formatText("注意: 音轨是 %s 格式，不能直接复制，已重新编码为 AAC（%s）", notice.codec.c_str(),
                              notice.bitrate.c_str());
    }
    return "注意: 源文件只有一条音轨，没有标语言，已转换这条音轨";
}

std::string noticeText(const InputNotice& notice) {
    if (notice.kind == InputNotice::Kind::mixedDown) return "注意: 音轨是 " + notice.layout + " 声道，已混成立体声";
    if (notice.kind == InputNotice::Kind::tagsLeftOut) return "注意: 没有写入标签（标题、专辑等）";
    if (notice.kind == InputNotice::Kind::oneTrackOfSeveral) {
        return formatText("注意: 源文件有 %d 条音轨，只转换了第 %d 条", notice.tracks, notice.track) +
               (notice.language.empty() ? "" : "（" + notice.language + "）");
    }
    // The notices handled above have returned, so what remains is damaged input, worded by how
    // much is known. With nothing reached, no time is named at all.
    if (notice.reached <= std::chrono::nanoseconds{0}) return "注意: 源文件不完整或已损坏，转换出的声音可能不全";
    // With a known length both times are shown: 90 s reached of 200 s gives "01:30（全长 03:20）".
    // Without one, only the point reached can be given.
    if (notice.total > std::chrono::nanoseconds{0}) {
        return "注意: 源文件不完整或已损坏，只转换了 " + fmtDur(notice.reached) + "（全长 " + fmtDur(notice.total) +
               "）";
    }
    return "注意: 源文件不完整或已损坏，只转换到 " + fmtDur(notice.reached) + "，声音可能不全";
}

// "第 3、5 章" or "第 8-12 章": runs of chapters joined.
std::string chapterNumbers(const std::vector<int>& numbers) {
    // Expects ascending numbers, since only a successor exactly one higher extends a run. For 1,
    // 2, 4 the first pass writes "1-2" and jumps to index 2, the second adds "、4". An empty list
    // would leave the number out of the sentence, so the caller checks for that first.
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (!text.empty()) text += "、";
        text += std::to_string(numbers[i]);
        if (last > i) text += "-" + std::to_string(numbers[last]);
        i = last + 1;
    }
    return "第 " + text + " 章";
}

std::vector<ShownLine> landedLines(const JobOutcome& outcome) {
    std::vector<ShownLine> lines{under(Tone::success, successLine(outcome))};
    // Zero files means the split was asked for but the whole input became one output; the chapter
    // count tells whether there were no chapters or just one.
    if (outcome.split && outcome.split->files == 0) {
        lines.push_back(under(Tone::notice, outcome.split->chaptersListed == 0
                                                ? "注意: 没有章节，整个文件转成了一个 .m4a"
                                                : "注意: 只有一个章节，整个文件转成了一个 .m4a"));
    }
    if (outcome.split && !outcome.split->afterSound.empty()) {
        lines.push_back(
            under(Tone::notice, "注意: " + chapterNumbers(outcome.split->afterSound) + "在声音结束之后，没有生成"));
    }
    if (outcome.cover) lines.push_back(under(Tone::plain, coverLine(*outcome.cover)));
    // The visitor is generic, so a new type of notice needs its own noticeText overload before
    // this compiles.
    for (const JobNotice& notice : outcome.notices) {
        lines.push_back(under(Tone::notice, std::visit([](const auto& n) { return noticeText(n); }, notice)));
    }
    return lines;
}

std::vector<ShownLine> failedLines(const JobOutcome& outcome) {
    std::vector<ShownLine> lines{under(Tone::error, "[失败] " + outcome.reason)};
    // The command is shown only when there is one, so a job that has none still gets its reason
    // and whatever output was kept.
    if (!outcome.command.empty()) lines.push_back(under(Tone::plain, "命令: " + outcome.command));
    for (const std::string& line : outcome.tail) lines.push_back(under(Tone::plain, "| " + line));
    return lines;
}

}  // namespace

std::vector<ShownLine> jobHeaderLines(const JobFacts& job) {
    // The name goes in as an argument, never as part of the format, so a percent sign in a file
    // name stays literal.
    return {{Tone::plain, formatText("[%d/%d] %s", job.k, job.n, job.name.c_str())},
            under(Tone::plain, "-> " + job.output)};
}

std::vector<ShownLine> jobResultLines(const JobOutcome& outcome) {
    switch (outcome.end) {
        case JobOutcome::End::landed: return landedLines(outcome);
        case JobOutcome::End::skipped: return {under(Tone::notice, "[跳过] 输出文件已存在")};
        case JobOutcome::End::failed:
        case JobOutcome::End::notStarted: return failedLines(outcome);
        // An interrupted job falls out of the switch to the empty list, so callers must accept a
        // result without lines.
        case JobOutcome::End::interrupted: break;
    }
    return {};
}

std::string leftOutLinesNote(long count) {
    return formatText("    （ffmpeg 在后台另有 %ld 行输出超出保留上限，未显示）\n", count);
}
