/*
 * Settles which FFmpeg the program runs by trying, in order, the path the user named, the
 * candidate search, the built-in payload and a download. A named path ends the matter either way:
 * it is used or reported as an error, and no found program silently takes its place. A download
 * needs a reporter that can ask and an answer that means yes. The offer and the help text both
 * start from placesForFFmpeg, so they send the user to the same folder.
 */
#include "supply/ffmpeg_resolve.h"

#include "base/formatting.h"
#include "base/names.h"
#include "base/paths.h"
#include "base/text.h"
#include "supply/ffmpeg_download.h"
#include "supply/ffmpeg_locate.h"
#include "system/fs.h"

#include <optional>

namespace {

// Where the user may put FFmpeg: beside the tool, and the per-user folder
// that is searched as well. unfit says why the tool's own folder is no such
// place; it is empty when it is one (or when there is no other place).
struct FfmpegPlaces {
    // Empty when there is no per-user data folder; the texts then name the tool's own folder
    // alone.
    std::optional<std::string> perUser;
    // Filled only while perUser holds a value. The text builders rely on this: they dereference
    // perUser after testing unfit alone.
    std::string unfit;
};

FfmpegPlaces placesForFFmpeg() {
    FfmpegPlaces places{perUserInstallDir(), {}};
    if (!places.perUser) return places;
    const std::string tool(programFileName);
    switch (checkOwnFolder()) {
        case OwnFolderFit::notWritable: places.unfit = tool + " 所在的目录不能写入"; break;
        case OwnFolderFit::zipTemporary: places.unfit = tool + " 在压缩包的临时目录里"; break;
        // An undecided check (unknown) counts like fit, so the texts still name the tool's folder
        // first.
        default: break;
    }
    return places;
}

std::string offer() {
    const std::string exe(ffmpegFileName);
    const std::string tool(programFileName);
    const FfmpegPlaces places = placesForFFmpeg();
    std::string where = tool + " 同一目录";
    if (!places.unfit.empty()) {
        where = *places.perUser + " 目录（" + places.unfit + "）";
    } else if (places.perUser) {
        where += "，或者 " + *places.perUser + " 目录";
    }
    return "\n转换需要 ffmpeg。两种做法：\n"
           "  1) 现在自动下载（约 100 MB，需要联网）；\n"
           "  2) 自己把 " +
           exe + " 放到 " + where + "。";
}

// The offer numbers its choices, so "1" takes the first and "2" the second
// (full-width digits too, as a Chinese input method types them).
bool askDownload(const std::string& dir, Reporter& reporter) {
    const std::string answer = toLower(reporter.ask(formatText("现在下载 ffmpeg 到 %s 吗？[Y/n] ", dir.c_str())));
    if (answer == "1" || answer == "１") return true;
    if (answer == "2" || answer == "２") return false;
    return answerMeansYes(answer, true);
}

// The ending shared by the branches that stop after the help text. The pause comes after the text,
// so that it can be read before the program goes on to exit.
std::unexpected<ExitCode> giveUp(Reporter& reporter) {
    reporter.line(Tone::plain, missingFFmpegHelp());
    reporter.pauseBeforeExit();
    return std::unexpected(ExitCode::failure);
}

}  // namespace

std::string missingFFmpegHelp() {
    const std::string exe(ffmpegFileName);
    const std::string tool(programFileName);
    const auto& sources = downloadSources();
    const FfmpegPlaces places = placesForFFmpeg();
    std::string where = tool + " 同一目录";
    // The same place as in where but without the reason, which step 1 has already given when step
    // 2 uses this.
    std::string beside = tool + " 旁边";
    if (!places.unfit.empty()) {
        where = *places.perUser + " 目录（" + places.unfit + "）";
        beside = *places.perUser + " 目录";
    } else if (places.perUser) {
        where += "（或者 " + *places.perUser + " 目录）";
    }
    std::string text = "\n需要 " + exe +
                       " 才能转换，任选一种：\n"
                       "  1) 把 " +
                       exe + " 放到 " + where + "，然后重新运行；\n";
    // This test also guards front() in the other branch, which needs at least one source.
    if (sources.empty()) {
        text += "  2) 用系统的软件包管理器安装 ffmpeg（例如 apt install ffmpeg 或 brew install ffmpeg）；\n";
    } else {
        text += "  2) 下载 " + sources.front().archiveUrl +
                "，\n"
                "     解压后把 " +
                joinPath("bin", exe) + " 复制到 " + beside + "；\n";
    }
    text += "  3) 用 -ffmpeg <路径> 指定 " + exe + " 的位置。";
    return text;
}

void noticeZipTemporaryFolder(Reporter& reporter) {
    if (!runningFromZipTemporaryFolder()) return;
    const std::string tool(programFileName);
    reporter.line(Tone::notice, formatText("[提示] %s 是在压缩包里直接打开的，所在的临时目录随时会被 Windows 删除；"
                                           "请先把压缩包全部解压，再运行解压出来的 %s。",
                                           tool.c_str(), tool.c_str()));
}

std::expected<std::string, ExitCode> resolveFFmpeg(std::string_view explicitPath, SupplyReporter& reporter) {
    // An entry that cleans down to nothing counts as no path named, and the search goes ahead.
    std::string p = cleanEntry(explicitPath);
    if (!p.empty()) {
        if (statIsFile(p)) return p;
        if (auto info = fileStat(p); info && info->isDir) {
            // A program found inside the folder only improves the message, which quotes it as an
            // example; it is not run in place of the folder.
            const std::optional<std::string> inside = ffmpegInFolder(p);
            const std::string example = inside ? "（如 " + *inside + "）" : "";
            reporter.line(Tone::error, "错误: -ffmpeg 要指定 ffmpeg 程序本身，不是文件夹: " + p + example);
            return std::unexpected(ExitCode::failure);
        }
        reporter.line(Tone::error, "错误: 指定的 ffmpeg 不存在: " + p);
        return std::unexpected(ExitCode::failure);
    }
    if (auto found = findFFmpeg()) return *found;
    // The error is dropped on purpose of the flow: a build without a payload and a failed
    // write-out both lead on to the download.
    if (auto written = materializeEmbedded()) {
        reporter.line(Tone::success, "[OK] 已释放内置 ffmpeg: " + *written);
        reporter.line(Tone::plain, "");
        return *written;
    }

    reporter.line(Tone::notice, "[提示] 没有找到 " + std::string(ffmpegFileName) + "。");
    // Without sources there is nothing to offer: straight to the help.
    if (downloadSources().empty()) return giveUp(reporter);
    // Off a console nothing can be asked: only what the user can do.
    if (!reporter.canAsk()) {
        // The same help as in giveUp, but without its pause.
        reporter.line(Tone::plain, missingFFmpegHelp());
        return std::unexpected(ExitCode::failure);
    }
    reporter.line(Tone::plain, offer());

    // Settled before the question, so that the folder the user agrees to is the one the download
    // gets.
    const std::string dir = ffmpegInstallDir();
    if (!askDownload(dir, reporter)) return giveUp(reporter);
    auto downloaded = downloadFFmpeg(dir, downloadSources(), reporter);
    if (!downloaded) {
        reporter.line(Tone::error, "[失败] 下载 ffmpeg 出错: " + downloaded.error());
        return giveUp(reporter);
    }
    reporter.line(Tone::success, "[OK] ffmpeg 已就绪: " + *downloaded);
    reporter.line(Tone::plain, "");
    return *downloaded;
}
