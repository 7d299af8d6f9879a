/*
 * Puts into words what FFmpeg's last lines and its exit record say about a failure, and turns the
 * notes on a successful run into notices. describeFailure, describePlaceFailure and both forms of
 * describeUnfinishedOutput share phraseMessageIn, which maps a tail to a fixed message, and differ
 * in what they do with the result or without one. describeNotices leaves the tail alone and
 * returns values from InputNotes rather than sentences.
 */
#include "ffmpeg/diagnose.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "ffmpeg/ffmpeg_streams.h"

namespace {

struct PhraseMessage {
    std::string_view phrase;
    const char* message;
};

constexpr const char* noPermission = "没有权限写入输出目录";

constexpr PhraseMessage knownPhrases[] = {
    {"does not contain any stream", noSoundTrack},
    {"No such file or directory", "找不到输入文件或输出目录不存在"},
    {"Permission denied", noPermission},
};

// describePlaceFailure recognises a cause by comparing its whole message with these texts, so a
// cause that does not concern the output place must not share a text with one that does.
constexpr const char* diskFull = "磁盘空间不足，请清理输出所在的磁盘，或用 -d 把输出放到别的磁盘";
constexpr const char* readOnly = "输出位置是只读的，无法写入，请用 -d 指定一个可以写入的输出目录";
constexpr const char* nameTooLong = outputNameTooLong;
constexpr const char* sizeLimit =
    "输出文件超过了文件大小上限（磁盘格式或系统设置的限制），请用 -d 把输出放到别的磁盘，或放宽文件大小限制";
constexpr const char* damagedInput = unreadableInputText;

// Output-side phrases come first: they always end the run, while a damaged
// packet is often only a warning that comes earlier in the tail.
constexpr PhraseMessage furtherPhrases[] = {
    {"No space left on device", diskFull},
    {"Disk quota exceeded", diskFull},
    {"Read-only file system", readOnly},
    {"File name too long", nameTooLong},
    {"Filename too long", nameTooLong},  // the Windows C runtime's wording
    {"File too large", sizeLimit},
    {"moov atom not found", damagedInput},
    {"Invalid data found when processing input", damagedInput},
    {"EBML header parsing failed", damagedInput},
    {"Could not find codec parameters", damagedInput},
    {"could not find codec parameters", damagedInput},
    {"End of file", damagedInput},
};

std::string signalMessage(int number) {
    const std::string name = signalName(number);
    // Compared by name because Windows has no SIGXFSZ macro to compare the number with.
    if (name == "SIGXFSZ") {
        return "输出文件超过了系统允许的文件大小上限，ffmpeg 被信号 SIGXFSZ 终止；请放宽文件大小限制（ulimit -f），"
               "或用 -d 把输出放到别的磁盘";
    }
    if (!name.empty()) return "ffmpeg 被信号 " + name + " 终止（信号 " + std::to_string(number) + "）";
    return "ffmpeg 被信号终止（信号 " + std::to_string(number) + "）";
}

// The message of the first phrase the tail holds, in the order of the tables.
const char* phraseMessageIn(const std::vector<std::string>& tail) {
    // Here the earliest line decides, and the table order matters only within one line.
    for (const std::string& line : tail) {
        for (const PhraseMessage& known : knownPhrases) {
            if (line.contains(known.phrase)) return known.message;
        }
    }
    // The loops are swapped: the first phrase in the table decides, wherever its line stands. A
    // tail with "Invalid data found when processing input" followed by "No space left on device"
    // gives diskFull.
    for (const PhraseMessage& known : furtherPhrases) {
        for (const std::string& line : tail) {
            if (line.contains(known.phrase)) return known.message;
        }
    }
    return nullptr;
}

// The converted track, when FFmpeg's own words show it became stereo.
std::optional<InputNotice> mixedDown(const InputNotes& notes) {
    auto used = std::find(notes.audioStreams.begin(), notes.audioStreams.end(), notes.mappedAudio);
    // With no mapping line that matches, a sole sound track must still be the one converted; among
    // several it stays unknown and no notice is given.
    if (used == notes.audioStreams.end() && notes.audioStreams.size() == 1) used = notes.audioStreams.begin();
    const auto place = static_cast<std::size_t>(used - notes.audioStreams.begin());
    // audioLayouts is read at the same position as audioStreams, so the place is checked against
    // its size before it is used as an index.
    if (used == notes.audioStreams.end() || place >= notes.audioLayouts.size()) return std::nullopt;
    const std::string& layout = notes.audioLayouts[place];
    if (channelsOfLayout(layout) <= 2 || channelsOfLayout(notes.outputLayout) != 2) return std::nullopt;
    return InputNotice{.kind = InputNotice::Kind::mixedDown, .layout = layout};
}

}  // namespace

std::optional<std::string> describePlaceFailure(const std::vector<std::string>& tail) {
    const char* message = phraseMessageIn(tail);
    if (!message) return std::nullopt;
    for (const char* place : {diskFull, readOnly, nameTooLong, sizeLimit, noPermission}) {
        // Compares the characters, not the pointers, since equal literals need not share an
        // address.
        if (std::string_view(message) == place) return std::string(message);
    }
    return std::nullopt;
}

std::string describeFailure(const ChildExit& failure, const std::vector<std::string>& tail) {
    // A phrase from the tail wins even over a failed wait, as it names the cause.
    if (const char* message = phraseMessageIn(tail)) return message;
    if (failure.waitFailed) return failure.message;
    if (failure.exitCode) return "ffmpeg 失败（退出码 " + std::to_string(*failure.exitCode) + "）";
    if (failure.signal) return signalMessage(*failure.signal);
    return failure.message;
}

std::string describeUnfinishedOutput(const std::vector<std::string>& tail) {
    if (const char* message = phraseMessageIn(tail)) return message;
    return "ffmpeg 没能把输出文件写完整，转换失败";
}

std::string describeUnfinishedOutput(const std::vector<std::string>& tail, const std::string& unfinishedLine) {
    if (const char* message = phraseMessageIn(tail)) return message;
    // The tail has been searched by now, so the line is searched alone, as a tail of one. If it
    // ends in "No space left on device" the answer is diskFull; with no known phrase it is the
    // plain statement.
    return describeUnfinishedOutput({unfinishedLine});
}

std::string describeStartFailure(std::string_view startError, bool filesLeft, bool ffmpegNamed) {
    // The system's own text may end a sentence already.
    std::string text(startError);
    // Removing one ending can uncover another, so passes repeat until one removes nothing:
    // "failed.\r\n" loses the LF, then the CR, then the full stop. The advice added below brings
    // its own "。", which would otherwise double up.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (std::string_view end : {"。", ".", " ", "\r", "\n"}) {
            if (text.ends_with(end)) {
                text.resize(text.size() - end.size());
                trimmed = true;
            }
        }
    }
    if (ffmpegNamed) {
        text += "。-ffmpeg 指定的文件无法作为 ffmpeg 运行：请检查 -ffmpeg 后面的路径是否指向 ffmpeg 程序。";
    } else {
        text += "。这个 ffmpeg 无法运行：请删除或替换这个文件（删除后再运行本工具，会重新查找或下载 ffmpeg）。";
    }
    if (filesLeft) text += "其余文件没有转换。";
    return text;
}

std::vector<InputNotice> describeNotices(const InputNotes& notes, std::string_view convertedLanguage) {
    std::vector<InputNotice> notices;
    if (notes.endedEarly) {
        InputNotice cut;
        // With no position known, both times stay 0 and the notice only says that the input was
        // cut.
        if (notes.reached > std::chrono::nanoseconds{0}) {
            cut.reached = notes.reached;
            // A total not past the position would contradict a cut, so it stays 0: 600 s of 1200 s
            // keeps both, 1201 s of 1200 s keeps only the first.
            if (notes.total > notes.reached) cut.total = notes.total;
        }
        notices.push_back(cut);
    }
    if (notes.audioStreams.size() > 1) {
        auto used = std::find(notes.audioStreams.begin(), notes.audioStreams.end(), notes.mappedAudio);
        InputNotice several{.kind = InputNotice::Kind::oneTrackOfSeveral};
        // The position in the list plus one: with streams 0:1 and 0:2 and 0:2 mapped, this is
        // track 2 of 2. An unmatched mapping is reported as track 1.
        several.track = used == notes.audioStreams.end() ? 1 : static_cast<int>(used - notes.audioStreams.begin()) + 1;
        several.tracks = static_cast<int>(notes.audioStreams.size());
        several.language = std::string(convertedLanguage);
        notices.push_back(several);
    }
    // Independent of the number of tracks, so a lone surround track can give this notice too.
    if (std::optional<InputNotice> mixed = mixedDown(notes)) notices.push_back(*mixed);
    if (notes.tagsLeftOut) notices.push_back(InputNotice{.kind = InputNotice::Kind::tagsLeftOut});
    return notices;
}

std::ostream& operator<<(std::ostream& out, const InputNotice& notice) {
    if (notice.kind == InputNotice::Kind::mixedDown) return out << "mixed down from " << notice.layout;
    if (notice.kind == InputNotice::Kind::tagsLeftOut) return out << "tags left out";
    if (notice.kind == InputNotice::Kind::cutShort) {
        return out << "cut short at " << notice.reached.count() << "ns of " << notice.total.count() << "ns";
    }
    // Reached by elimination for oneTrackOfSeveral; a new Kind needs its own test above or it
    // prints as a track.
    return out << "track " << notice.track << " of " << notice.tracks << " (" << notice.language << ")";
}
