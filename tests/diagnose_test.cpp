#include "diagnose.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

childExit exitedWith(std::uint32_t code) {
    childExit exit;
    exit.exitCode = code;
    exit.message = "exit status " + std::to_string(code);
    return exit;
}

childExit killedBy(int sig) {
    childExit exit;
    exit.signal = sig;
    exit.message = "terminated by signal";
    return exit;
}

childExit waitError() {
    childExit exit;
    exit.waitFailed = true;
    exit.message = "wait: No child processes";
    return exit;
}

struct failureCase {
    const char* name;
    childExit failure;
    std::vector<std::string> tail;
    std::string expected;
};

TEST(DescribeFailure, Table) {
    const std::string noAudio = "源文件里没有音轨，没有可转换的音频";
    const std::string notFound = "找不到输入文件或输出目录不存在";
    const std::string noPermission = "没有权限写入输出目录";
    const std::vector<failureCase> cases{
        {"empty tail, exit 1", exitedWith(1), {}, "ffmpeg 失败（退出码 1）"},
        {"top bit set", exitedWith(0xFFFFFFFFu), {"nothing known"}, "ffmpeg 失败（退出码 4294967295）"},
        {"earliest line decides",
         exitedWith(1),
         {"a", "x: Permission denied", "b", "c", "Output file #0 does not contain any stream"},
         noPermission},
        {"table order within a line",
         exitedWith(1),
         {"in.mov: No such file or directory; does not contain any stream"},
         noAudio},
        {"missing input", exitedWith(254), {"in.mov: No such file or directory"}, notFound},
        {"other letter case does not count",
         exitedWith(2),
         {"permission denied", "NO SUCH FILE OR DIRECTORY", "Does Not Contain Any Stream"},
         "ffmpeg 失败（退出码 2）"},
        {"phrase beats a signal", killedBy(SIGKILL), {"Permission denied"}, noPermission},
        {"phrase beats a wait error", waitError(), {"does not contain any stream"}, noAudio},
        {"signal named", killedBy(SIGKILL), {"x"}, "ffmpeg 被信号 SIGKILL 终止（信号 9）"},
        {"segfault named", killedBy(SIGSEGV), {}, "ffmpeg 被信号 SIGSEGV 终止（信号 11）"},
        {"unknown signal", killedBy(63), {}, "ffmpeg 被信号终止（信号 63）"},
        {"wait error unchanged", waitError(), {"unrelated"}, "wait: No child processes"},
    };
    for (const failureCase& c : cases) {
        EXPECT_EQ(describeFailure(c.failure, c.tail), c.expected) << c.name;
    }
}

}  // namespace
