/*
 * Takes one run from its argument list to the process exit code. runStages goes through the stages
 * in order, and a stage that cannot go on hands back an ExitCode that ends the run there. Options
 * are checked before FFmpeg is looked for, and the output folder is made only once the plan holds
 * jobs. convertPlanned then completes the jobs in place, runs them and sums up from one Tally,
 * which also carries the failures of the earlier stages. The console is given back in run, or in
 * endStoppedBatch when the batch was interrupted.
 */
#include "app/app.h"

#include "app/console_reporter.h"
#include "app/file_dialog.h"

#include "base/exit_code.h"
#include "base/formatting.h"
#include "base/names.h"
#include "base/paths.h"
#include "base/text.h"
#include "batch/batch_runner.h"
#include "batch/concurrency.h"
#include "batch/existing_outputs.h"
#include "batch/inputs.h"
#include "batch/options.h"
#include "batch/output_folders.h"
#include "batch/plan.h"
#include "convert/job.h"
#include "convert/music_tags.h"
#include "convert/split_convert.h"
#include "convert/track_choice.h"
#include "screen/banner.h"
#include "screen/console.h"
#include "screen/usage.h"
#include "screen/window_progress.h"
#include "supply/ffmpeg_resolve.h"
#include "system/fs.h"
#include "system/interruption.h"
#include "system/send_to.h"

namespace {

// One yellow line, the console given back, and the end a console program
// has on that interruption; no pause.
[[noreturn]] void endStoppedBatch(const std::vector<Job>& jobs, const Tally& counts) {
    // Failed jobs count as unfinished here, together with those never started: 5 jobs with 2
    // successes and 1 skipped leave 2. Inputs that failed before they became jobs are not in the
    // figure.
    const int unfinished = static_cast<int>(jobs.size()) - counts.successes - counts.skipped;
    sayLine("");
    sayColor(colorYellow, "已中断: 完成 %d 个，未完成 %d 个。", counts.successes, unfinished);
    // endInterrupted does not return, so the restoreConsole call in run is never reached on this
    // way out.
    restoreConsole();
    endInterrupted();
}

// -sendto and -sendto-remove: the menu entry alone, before and without
// FFmpeg. Removing wins when both are given: it is the one that can be undone.
ExitCode changeSendToMenu(const Options& opts) {
    // An entry that was not there to remove is only noted in yellow and still ends in success; the
    // code turns to failure only when the change itself fails.
    const std::string menuLabel(sendToShortcutName.substr(0, sendToShortcutName.size() - 4));  // without ".lnk"
    ExitCode code = ExitCode::success;
    if (opts.sendToRemove) {
        if (auto removed = removeSendToEntry(); !removed) {
            sayColor(colorRed, "错误: 无法从“发送到”菜单去掉本工具: %s", removed.error().c_str());
            code = ExitCode::failure;
        } else if (removed->existed) {
            sayColor(colorGreen, "[OK] 已从“发送到”菜单去掉本工具: %s", removed->path.c_str());
        } else {
            sayColor(colorYellow, "“发送到”菜单里本来就没有本工具（%s 不存在）。", removed->path.c_str());
        }
    } else if (auto added = addSendToEntry(); !added) {
        sayColor(colorRed, "错误: 无法把本工具加入“发送到”菜单: %s", added.error().c_str());
        code = ExitCode::failure;
    } else {
        sayColor(colorGreen, "[OK] 已加入“发送到”菜单: %s。用法: 在资源管理器里选中视频 → 右键 → 发送到 → %s",
                 added->c_str(), menuLabel.c_str());
    }
    pauseIfNeeded(opts.noPause);
    return code;
}

// The parser's complaint is its own English; the user also reads it in
// Chinese, or learns how to give a file whose name starts with "-".
void explainUnknownOption(std::string_view argument, std::string_view name) {
    // The name is printed after a dash that the message supplies, while the argument is shown just
    // as it was typed.
    if (looksLikeFileName(argument)) {
        sayColor(colorYellow, "文件名以 - 开头时，请写在 -- 后面，或写成 ./%s", std::string(argument).c_str());
    } else {
        sayColor(colorRed, "错误: 没有 -%s 这个选项", std::string(name).c_str());
    }
}

// -o naming another audio format would give that name to an MP4 file that
// players then fail to read.
std::expected<void, ExitCode> refuseOtherAudioFormat(std::string_view output) {
    const std::optional<std::string> format = otherAudioExtension(output);
    if (!format) return {};
    // The extension is cut off by its length from the end, so spaces after it must go first. With
    // the format ".mp3", "song.mp3 " is trimmed to 8 characters, loses the last 4 and is suggested
    // as "song.m4a".
    const std::string_view typed = trimSpace(output);
    const std::string renamed = std::string(typed.substr(0, typed.size() - format->size())) + ".m4a";
    sayColor(colorRed, "错误: 本工具只写 .m4a（MP4 里的 AAC），不写 %s；请把输出改名为 .m4a，如 %s", format->c_str(),
             renamed.c_str());
    return std::unexpected(ExitCode::refused);
}

// The counts choose the wording, but only failures change the exit code: skipped files still end
// in success. As the failures include inputs that never became jobs, one good job beside one bad
// input is reported as 1 and 1, not as a complete success. The output's name is shown only for a
// single job with nothing failed or skipped.
ExitCode summarize(const std::vector<Job>& jobs, const Tally& counts, bool noPause) {
    sayLine("");
    if (counts.skipped > 0 && counts.failures > 0) {
        sayColor(colorYellow, "完成: 成功 %d 个，失败 %d 个，跳过 %d 个。", counts.successes, counts.failures,
                 counts.skipped);
    } else if (counts.skipped > 0) {
        sayColor(colorGreen, "完成: 成功 %d 个，跳过 %d 个。", counts.successes, counts.skipped);
    } else if (counts.failures > 0) {
        sayColor(colorYellow, "完成: 成功 %d 个，失败 %d 个。", counts.successes, counts.failures);
    } else if (jobs.size() == 1) {
        sayColor(colorGreen, "完成: %s", shownOutput(jobs.front()).c_str());
    } else {
        sayColor(colorGreen, "完成: %d 个文件全部转换成功。", counts.successes);
    }
    pauseIfNeeded(noPause);
    return counts.failures > 0 ? ExitCode::failure : ExitCode::success;
}

// What the options settle before anything runs, each refused in words.
struct CheckedOptions {
    std::string bitrate;
    // Empty here means that the option was not given; a value that does not parse is refused in
    // checkOptions and never gets this far.
    std::optional<int> jobCount;
    std::optional<TrackChoice> track;
};

// Stops at the first complaint, so the user reads one error at a time. Nothing has been looked up
// or written by then, and a refusal needs no cleaning up.
std::expected<CheckedOptions, ExitCode> checkOptions(const Options& opts) {
    CheckedOptions checked;
    auto bitrate = normalizeBitrate(opts.bitrate);
    if (!bitrate) {
        sayColor(colorRed, "错误: 码率格式不正确: %s（示例: 96k / 128k / 192k）", opts.bitrate.c_str());
        return std::unexpected(ExitCode::refused);
    }
    // A number without its unit is well formed but counts bits per second: for 128 the message
    // explains this and suggests 128k.
    if (bitrateMissingK(*bitrate)) {
        sayColor(colorRed, "错误: 码率 %s 的单位是 bit/s，太低了；要 %s kbit/s 请写 %sk", bitrate->c_str(),
                 bitrate->c_str(), bitrate->c_str());
        return std::unexpected(ExitCode::refused);
    }
    checked.bitrate = *bitrate;
    // The assignment inside the condition stores the parsed value and tests it at once. Without
    // the option the right side is not evaluated and jobCount stays empty. The track below works
    // the same way.
    if (opts.jobs && !(checked.jobCount = parseJobCount(*opts.jobs))) {
        sayColor(colorRed, "错误: 同时转换的文件数不正确: %s（应为 1 或更大的整数，如 2 / 4）", opts.jobs->c_str());
        return std::unexpected(ExitCode::refused);
    }
    if (opts.track && !(checked.track = parseTrackChoice(*opts.track))) {
        sayColor(colorRed, "错误: 音轨格式不正确: %s（应为音轨序号如 2，或语言代码如 jpn / jpn,chi）",
                 opts.track->c_str());
        return std::unexpected(ExitCode::refused);
    }
    // The chapter files are named by their chapters.
    if (opts.split && !opts.output.empty()) {
        sayColor(colorRed, "错误: -split 不能和 -o 一起用：按章节分开的文件以章节命名");
        return std::unexpected(ExitCode::refused);
    }
    if (auto refused = refuseOtherAudioFormat(opts.output); !refused) return std::unexpected(refused.error());
    return checked;
}

// The planned jobs converted: their options, folders, the banner, the
// question about existing outputs, the batch and its summary.
ExitCode convertPlanned(const Options& opts, const CheckedOptions& checked, Plan& planned, int failuresSoFar,
                        const std::string& ffmpeg, ConsoleReporter& reporter) {
    // These settings are the same for every job and must be in place before the steps below, which
    // take the jobs as they stand here.
    for (Job& job : planned.jobs) {
        job.copyAac = opts.copy;
        job.track = checked.track;
        job.split = opts.split;
        job.music = opts.music;
    }
    if (opts.music) numberFolderTracks(planned.jobs, currentDir().value_or("."));
    prepareOutputFolders(planned.jobs, reporter);
    // Worked out once, because reading the split sources and running the batch both keep to this
    // number.
    const int atOnce = jobsAtOnce(checked.jobCount, planned);
    if (opts.split) readSplitSources(planned.jobs, ffmpeg, atOnce);
    printBanner(ffmpeg, checked.bitrate, static_cast<int>(planned.jobs.size()), opts.copy);
    // The same condition as the download question: a console to answer on.
    settleExistingOutputs(planned.jobs, existingOutputsRule(opts.overwrite, opts.skipExisting, reporter.canAsk()),
                          reporter);

    // The failures start with those from collecting the inputs and from planning. With 1 of each
    // and 3 jobs that succeed, the summary says 3 succeeded and 2 failed, and the exit code is
    // failure.
    Tally counts{0, planned.failures + failuresSoFar, 0};
    const BatchSettings settings{
        .ffmpeg = ffmpeg, .verbose = opts.verbose, .atOnce = atOnce, .ffmpegNamed = !cleanEntry(opts.ffmpeg).empty()};
    // endStoppedBatch does not return, so the summary and its pause belong only to a batch that
    // was not interrupted.
    if (runJobs(planned.jobs, settings, counts, reporter) == BatchEnd::interrupted) {
        endStoppedBatch(planned.jobs, counts);
    }
    return summarize(planned.jobs, counts, opts.noPause);
}

// The order of the early returns decides which option wins: help and refused arguments come first,
// then the version, then the menu change, and only then a conversion.
ExitCode runStages(const std::vector<std::string>& args) {
    auto parsed = parseCommandLine(
        args, [](std::string_view text) { stdConsole.write(text); }, printUsage, explainUnknownOption);
    if (parsed.outcome == ParseOutcome::help) return ExitCode::success;
    if (parsed.outcome == ParseOutcome::refused) return ExitCode::refused;
    const Options& opts = parsed.values;

    if (opts.version) {
        sayLine(std::string(programName) + " " + std::string(programVersion));
        return ExitCode::success;
    }
    // When both options are given the message names the removal, the same one that
    // changeSendToMenu would carry out.
    if ((opts.sendTo || opts.sendToRemove) && !sendToMenuOffered) {
        sayColor(colorRed, "错误: %s 只能在 Windows 上使用（“发送到”菜单只有 Windows 有）",
                 opts.sendToRemove ? "-sendto-remove" : "-sendto");
        return ExitCode::refused;
    }
    if (opts.sendTo || opts.sendToRemove) return changeSendToMenu(opts);
    // Comes before resolveFFmpeg, which may have to ask or download: a mistyped bit rate is
    // refused without any of that.
    const auto checked = checkOptions(opts);
    if (!checked) return checked.error();
    stdConsole.title(toolTitle());

    // One reporter serves both the search for FFmpeg and the batch, so their messages share the
    // same status line.
    ConsoleReporter reporter(opts.noPause);
    noticeZipTemporaryFolder(reporter);
    const auto ffmpeg = resolveFFmpeg(opts.ffmpeg, reporter);
    if (!ffmpeg) return ffmpeg.error();

    SystemFileDialog dialog;
    const auto inputs = collectInputs(opts.inputs, reporter, dialog);
    if (!inputs) return inputs.error();

    // Files dropped on the icon arrive in any order: there every argument is
    // an input, so a dropped .m4a is never written over.
    auto plannedOrEnd = planJobs(inputs->paths, opts, checked->bitrate,
                                 inputs->fromDialog || stdConsole.argumentsMayBeDropped(), reporter, inputs->below);
    if (!plannedOrEnd) return plannedOrEnd.error();
    // Not const: convertPlanned fills in the jobs and settles their existing outputs in this very
    // plan.
    Plan& planned = *plannedOrEnd;
    // A plan without jobs ends as a failure, after a pause and without a summary.
    if (planned.jobs.empty()) {
        pauseIfNeeded(opts.noPause);
        return ExitCode::failure;
    }
    // Follows the check for an empty plan, so a run with nothing to convert does not leave a new
    // folder behind.
    if (auto made = makeOutdir(opts, reporter); !made) {
        pauseIfNeeded(opts.noPause);
        return made.error();
    }
    return convertPlanned(opts, *checked, planned, inputs->failures, *ffmpeg, reporter);
}

}  // namespace

// The handlers go in before the first stage and are given restoreConsole, so an interruption in
// any stage can put the console back. The stages return their code instead of exiting, which
// brings every ordinary end through the second restoreConsole call.
int run(const std::vector<std::string>& args) {
    installInterruptHandlers(restoreConsole);
    const ExitCode code = runStages(args);
    restoreConsole();
    return processExitCode(code);
}
