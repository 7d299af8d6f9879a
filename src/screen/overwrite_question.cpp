/*
 * Names the output files that already exist, asks once whether to replace them, and turns the
 * typed line into a yes or no.
 */
#include "screen/overwrite_question.h"

#include "base/text.h"
#include "screen/console.h"

bool answerReplaces(std::string_view answer) {
    const std::string lower = toLower(answer);
    // The answers are numbered like the download offer's.
    if (lower == "1" || lower == "１") return true;
    // "不是" holds a 是 but says no.
    if (lower == "2" || lower == "２" || lower.find("否") != std::string::npos || lower.find("不") != std::string::npos)
        return false;
    // The false matches the capital N of the prompt: an empty answer keeps the files.
    return answerMeansYes(lower, false);
}

bool askReplaceExisting(const std::vector<std::string>& existing) {
    const int count = static_cast<int>(existing.size());
    sayColor(colorYellow, "下列 %d 个输出文件已存在:", count);
    std::string list;
    for (std::size_t i = 0; i < existing.size() && i < existingListed; ++i) list += "  " + existing[i] + "\n";
    if (existing.size() > existingListed) {
        // With 8 existing files, five are named and this line counts the other 3.
        list += formatText("  ……等 %d 个\n", count - static_cast<int>(existingListed));
    }
    stdConsole.print(list);
    stdConsole.print("替换它们吗？[y/N] ");
    const bool replace = answerReplaces(readLine());
    sayLine("");
    return replace;
}
