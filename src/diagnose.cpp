/*
 * Turns a child's exit record and the last lines of its standard error into one message for the
 * user. Phrases known from the tail come before the exit record, because they name a cause where
 * an exit code or signal only tells how the child ended.
 */
#include "diagnose.h"

#include <csignal>
#include <string_view>

namespace {

struct phraseMessage {
    std::string_view phrase;
    const char* message;
};

constexpr phraseMessage knownPhrases[] = {
    {"does not contain any stream", "源文件里没有音轨，没有可转换的音频"},
    {"No such file or directory", "找不到输入文件或输出目录不存在"},
    {"Permission denied", "没有权限写入输出目录"},
};

struct signalEntry {
    int number;
    const char* name;
};

// The # operator takes its argument unexpanded, so SIGINT gives its number and the text "SIGINT".
#define SIGNAL_ENTRY(s) {s, #s}
constexpr signalEntry signalNames[] = {
    SIGNAL_ENTRY(SIGINT), SIGNAL_ENTRY(SIGILL), SIGNAL_ENTRY(SIGABRT),
    SIGNAL_ENTRY(SIGFPE), SIGNAL_ENTRY(SIGSEGV), SIGNAL_ENTRY(SIGTERM),
#ifndef _WIN32
    SIGNAL_ENTRY(SIGHUP), SIGNAL_ENTRY(SIGQUIT), SIGNAL_ENTRY(SIGTRAP),
    SIGNAL_ENTRY(SIGBUS), SIGNAL_ENTRY(SIGKILL), SIGNAL_ENTRY(SIGUSR1),
    SIGNAL_ENTRY(SIGUSR2), SIGNAL_ENTRY(SIGPIPE), SIGNAL_ENTRY(SIGALRM),
    SIGNAL_ENTRY(SIGXCPU), SIGNAL_ENTRY(SIGXFSZ), SIGNAL_ENTRY(SIGSYS),
#endif
};
#undef SIGNAL_ENTRY

std::string signalMessage(int number) {
    for (const signalEntry& entry : signalNames) {
        if (entry.number == number) {
            return "ffmpeg 被信号 " + std::string(entry.name) + " 终止（信号 " + std::to_string(number) + "）";
        }
    }
    return "ffmpeg 被信号终止（信号 " + std::to_string(number) + "）";
}

}  // namespace

std::string describeFailure(const childExit& failure, const std::vector<std::string>& tail) {
    // Lines form the outer loop, so an earlier line wins whatever the order of the table.
    for (const std::string& line : tail) {
        for (const phraseMessage& known : knownPhrases) {
            if (line.find(known.phrase) != std::string::npos) return known.message;
        }
    }
    if (failure.waitFailed) return failure.message;
    // Tests whether a code is present, not its value: a code of 0 would be worded as a failure
    // too.
    if (failure.exitCode) return "ffmpeg 失败（退出码 " + std::to_string(*failure.exitCode) + "）";
    if (failure.signal) return signalMessage(*failure.signal);
    return failure.message;
}
