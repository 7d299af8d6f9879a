// Facts about the tool that tests of both builds, unit and end to end, write
// out: what FFmpeg is given for a job, the usage text, the banner, and what a
// failed job says. Plain texts only, so that any test program can include it.
#pragma once

#include <string>
#include <vector>

// The arguments FFmpeg gets for one job, in order. `output` is the name
// FFmpeg writes, the output's .part where the tool passes that.
inline std::vector<std::string> ffmpegArguments(const std::string& input, const std::string& bitrate,
                                                const std::string& output) {
    return {"-hide_banner", "-nostdin", "-y", "-i", input, "-vn", "-c:a", "aac", "-b:a", bitrate, "-f", "mp4", output};
}

// With -track or -copy: the sound track picked (counted from 0 among the
// input's sound tracks) is mapped, and an AAC track with -copy is copied
// instead of encoded.
inline std::vector<std::string> ffmpegMappedArguments(const std::string& input, int track, const std::string& bitrate,
                                                      const std::string& output) {
    return {"-hide_banner", "-nostdin", "-y",    "-i", input, "-map", "0:a:" + std::to_string(track), "-vn", "-c:a",
            "aac",          "-b:a",     bitrate, "-f", "mp4", output};
}
inline std::vector<std::string> ffmpegCopyArguments(const std::string& input, int track, const std::string& output) {
    return {"-hide_banner", "-nostdin", "-y",   "-i", input, "-map", "0:a:" + std::to_string(track),
            "-vn",          "-c:a",     "copy", "-f", "mp4", output};
}

// -copy without -track: the first run copies the track FFmpeg picks itself.
inline std::vector<std::string> ffmpegOwnPickCopyArguments(const std::string& input, const std::string& output) {
    return {"-hide_banner", "-nostdin", "-y", "-i", input, "-vn", "-c:a", "copy", "-f", "mp4", output};
}

// Arguments as the stand-in FFmpeg logs them: one a line, then "--end--".
inline std::string argumentsLog(const std::vector<std::string>& args) {
    std::string log;
    for (const std::string& word : args) log += word + "\n";
    return log + "--end--\n";
}

inline std::string ffmpegArgumentsLog(const std::string& input, const std::string& bitrate, const std::string& output) {
    return argumentsLog(ffmpegArguments(input, bitrate, output));
}

// A command line as a failed job shows it (no word quoted).
inline std::string commandLineOf(const std::vector<std::string>& args) {
    std::string line = "ffmpeg";
    for (const std::string& word : args) line += " " + word;
    return line;
}

// The command line shown for a job: `input` and `output` as the user reads
// them, quotes included where the tool adds them.
inline std::string ffmpegCommandLine(const std::string& input, const std::string& bitrate, const std::string& output) {
    std::string line = "ffmpeg";
    for (const std::string& word : ffmpegArguments(input, bitrate, output)) line += " " + word;
    return line;
}

// A word as the shown command line quotes one that holds a space or a tab.
inline std::string quotedWord(const std::string& text) { return "\"" + text + "\""; }

// The usage lines of the options that only the Windows build has.
inline const std::string windowsOnlyUsage =
    "  -sendto              把本工具加入右键的“发送到”菜单\n"
    "  -sendto-remove       从“发送到”菜单里去掉本工具\n";

// The usage text of the build whose program is named `program` and whose
// FFmpeg is named `ffmpeg` (with or without ".exe"). The descriptions of the
// ways of starting begin in fixed columns; the program's name is ASCII, one
// column a character.
inline std::string usageText(const std::string& program, const std::string& ffmpeg) {
    // Only the Windows build's program ends in ".exe".
    const std::string sendToUsage = program.ends_with(".exe") ? windowsOnlyUsage : "";
    auto padTo = [&](std::size_t columns) { return std::string(columns - program.size(), ' '); };
    return "\n"
           "sorbelitune 1.0.0 —— 把视频里的音轨转成 .m4a\n"
           "\n"
           "用法:\n"
           "  " +
           program + padTo(38) +
           "弹出文件选择框，选视频后转换\n"
           "  " +
           program + " <视频> [输出.m4a]" + padTo(22) +
           "转换单个文件\n"
           "  " +
           program + " <视频1> <视频2> ..." + padTo(20) +
           "批量转换，输出到源文件旁边\n"
           "  把视频拖到 " +
           program + " 图标上" + padTo(22) +
           "同样可以转换\n"
           "\n"
           "选项:\n"
           "  -b, -bitrate <码率>  音频码率，默认 128k（如 64k / 192k / 256k）\n"
           "  -o, -output  <文件>  指定输出文件（仅单个输入时有效）\n"
           "  -d, -outdir  <目录>  指定输出目录\n"
           "  -j, -jobs    <数量>  同时转换的文件数，默认等于 CPU 核数（机械硬盘上为 1）\n"
           "  -y, -overwrite       输出文件已存在时直接替换，不再询问\n"
           "  -n, -skip            输出文件已存在时跳过这个文件，不再询问\n"
           "  -a, -track   <音轨>  转换哪条音轨：序号（如 2）或语言（如 jpn / jpn,chi）\n"
           "  -c, -copy            音轨已是 AAC 时直接复制，不重新编码\n"
           "  -m, -music           整理成音乐：加封面、标题、专辑和曲目号\n"
           "  -s, -split           有章节的视频按章节分成多个文件\n"
           "  -ffmpeg      <路径>  指定 " +
           ffmpeg +
           "\n"
           "  -v, -verbose         打印 ffmpeg 完整日志\n"
           "  -no-pause            结束后不等待回车\n"
           "  -version             显示版本\n" +
           sendToUsage +
           "\n"
           "默认执行的命令: ffmpeg -y -i 输入.mov -vn -c:a aac -b:a 128k -f mp4 输出.m4a\n";
}

inline std::string bannerText(const std::string& ffmpeg, const std::string& bitrate, int count, bool copy = false) {
    const std::string rule(60, '-');
    return rule + "\n sorbelitune 1.0.0\n ffmpeg : " + ffmpeg + "\n 码率   : " + bitrate + " AAC" +
           (copy ? "（AAC 音轨直接复制）" : "") + "    待转文件: " + std::to_string(count) + " 个\n" + rule + "\n\n";
}

// What a job with -copy or -track says about its track.
inline std::string copiedResultLine(const std::string& size) {
    return "      [OK] " + size + "，用时 T（原音轨直接复制）\n";
}
inline std::string reencodedNotice(const std::string& codec, const std::string& bitrate) {
    return "      注意: 音轨是 " + codec + " 格式，不能直接复制，已重新编码为 AAC（" + bitrate + "）\n";
}
inline std::string missingTrackNumberReason(int count, const std::string& list, int wanted) {
    return "源文件只有 " + std::to_string(count) + " 条音轨（" + list + "），没有第 " + std::to_string(wanted) + " 条";
}
inline std::string missingLanguageReason(const std::string& wanted, const std::string& present) {
    return "源文件没有 " + wanted + " 语言的音轨（有: " + present + "）";
}

// What a failed job says: its result line, and the reasons it gives.
inline std::string failedJobLine(const std::string& reason) { return "      [失败] " + reason + "\n"; }

inline std::string ffmpegExitCodeReason(const std::string& code) { return "ffmpeg 失败（退出码 " + code + "）"; }
inline std::string ffmpegExitCodeReason(long long code) { return ffmpegExitCodeReason(std::to_string(code)); }
inline std::string ffmpegSignalReason(const std::string& name, int number) {
    return "ffmpeg 被信号 " + name + " 终止（信号 " + std::to_string(number) + "）";
}
inline const std::string noAudioReason = "源文件里没有音轨，没有可转换的音频";
inline const std::string notFoundReason = "找不到输入文件或输出目录不存在";
inline const std::string noPermissionReason = "没有权限写入输出目录";
inline const std::string outputMissingReason = "ffmpeg 报告成功，但没有找到输出文件";
inline const std::string outputEmptyReason = "输出文件大小为 0，转换失败（可能是源文件里没有音轨）";
inline const std::string readOnlyReason = "输出位置是只读的，无法写入，请用 -d 指定一个可以写入的输出目录";
inline const std::string nameTooLongReason =
    "文件名或路径太长，请用 -o 指定短一些的输出文件名，或把文件移到路径短一些的目录";
inline const std::string ownNameTooLongReason =
    "输出文件名太长：请用 -o 指定短一些的文件名（单个文件时），或把视频改成短一些的名字";
inline const std::string damagedInputReason =
    "源文件已损坏、不完整或不是视频文件，ffmpeg 读不出来；请确认它能正常播放，或换一个完整的文件";
// Follows "无法启动 <path>: <the system's reason>" when FFmpeg cannot start.
inline const std::string startFailureAdvice =
    "。这个 ffmpeg 无法运行：请删除或替换这个文件（删除后再运行本工具，会重新查找或下载 ffmpeg）。其余文件没有转换。";

// The same when the FFmpeg was named with -ffmpeg.
inline const std::string namedStartFailureAdvice =
    "。-ffmpeg 指定的文件无法作为 ffmpeg 运行：请检查 -ffmpeg 后面的路径是否指向 ffmpeg 程序。其余文件没有转换。";

// The summary of a batch in which something failed.
inline std::string failureSummary(int succeeded, int failed) {
    return "完成: 成功 " + std::to_string(succeeded) + " 个，失败 " + std::to_string(failed) + " 个。\n";
}

// Outputs that exist before the batch: the question, a skipped job's line and
// the summaries that count skips.
inline std::string existingQuestionHeader(int count) { return "下列 " + std::to_string(count) + " 个输出文件已存在:"; }
inline const std::string existingQuestionPrompt = "替换它们吗？[y/N] ";
inline const std::string skippedJobLine = "      [跳过] 输出文件已存在\n";
inline std::string skipSummary(int succeeded, int skipped) {
    return "完成: 成功 " + std::to_string(succeeded) + " 个，跳过 " + std::to_string(skipped) + " 个。\n";
}
inline std::string skipFailureSummary(int succeeded, int failed, int skipped) {
    return "完成: 成功 " + std::to_string(succeeded) + " 个，失败 " + std::to_string(failed) + " 个，跳过 " +
           std::to_string(skipped) + " 个。\n";
}
inline std::string repeatedInputsNotice(int dropped) {
    return "[提示] 去掉了 " + std::to_string(dropped) + " 个重复的输入：同一个文件只转换一次。";
}
inline std::string unwritableFolderRefusal(const std::string& folder) {
    return "错误: 输出目录不能写入: " + folder + "，请用 -d 指定一个可以写入的文件夹";
}
inline std::string unwritableFolderJobReason(const std::string& folder) {
    return "无法写入输出目录 " + folder + "，这个文件没有转换";
}
inline const std::string emptyInputReason = "源文件是空的（0 字节）";
inline std::string unreadableInputRefusal(const std::string& path) { return "错误: 没有权限读取: " + path; }
inline std::string folderOutputRefusal(const std::string& path) {
    return "错误: -o 要指定一个输出文件，不能是文件夹: " + path;
}

// What the tool says when it refuses the command line or cannot start the
// batch, without the line break.
inline std::string bitrateRefusal(const std::string& value) {
    return "错误: 码率格式不正确: " + value + "（示例: 96k / 128k / 192k）";
}
inline std::string jobCountRefusal(const std::string& value) {
    return "错误: 同时转换的文件数不正确: " + value + "（应为 1 或更大的整数，如 2 / 4）";
}
inline std::string trackRefusal(const std::string& value) {
    return "错误: 音轨格式不正确: " + value + "（应为音轨序号如 2，或语言代码如 jpn / jpn,chi）";
}
inline const std::string oneInputOnlyRefusal = "错误: -o 只能用于单个输入文件";
inline std::string missingFFmpegRefusal(const std::string& path) { return "错误: 指定的 ffmpeg 不存在: " + path; }
// example: the FFmpeg found inside the folder, when there is one.
inline std::string ffmpegFolderRefusal(const std::string& path, const std::string& example = {}) {
    return "错误: -ffmpeg 要指定 ffmpeg 程序本身，不是文件夹: " + path +
           (example.empty() ? "" : "（如 " + example + "）");
}
inline std::string bitrateWithoutKRefusal(const std::string& value) {
    return "错误: 码率 " + value + " 的单位是 bit/s，太低了；要 " + value + " kbit/s 请写 " + value + "k";
}
inline std::string otherAudioFormatRefusal(const std::string& format, const std::string& renamed) {
    return "错误: 本工具只写 .m4a（MP4 里的 AAC），不写 " + format + "；请把输出改名为 .m4a，如 " + renamed;
}
// After the parser's own complaint about an unknown option.
inline std::string unknownOptionLine(const std::string& name) { return "错误: 没有 -" + name + " 这个选项"; }
inline std::string dashFileNameHint(const std::string& argument) {
    return "文件名以 - 开头时，请写在 -- 后面，或写成 ./" + argument;
}
inline std::string windowsOnlyOptionRefusal(const std::string& option) {
    return "错误: " + option + " 只能在 Windows 上使用（“发送到”菜单只有 Windows 有）";
}
inline std::string outdirNotMadeRefusal(const std::string& folder, const std::string& reason) {
    return "错误: 无法创建输出目录 " + folder + ": " + reason;
}
// The dialog program could not open its window; words: what it said.
inline std::string dialogNotOpenedNotice(const std::string& words) {
    return "[提示] 文件选择框打不开（" + words + "），请在命令行里指定要转换的视频文件";
}
// Under the result line of a job whose only track, unlabelled, served -track <languages>.
inline const std::string unlabelledOnlyTrackNotice = "      注意: 源文件只有一条音轨，没有标语言，已转换这条音轨\n";
