/*
 * Checks both directions of an error message: an errno becomes a short reason joined to operation
 * and path, and a finished message is cut back to its reason so that another message can carry it.
 */
#include "system/error_text.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// EIO stands for the codes without a Chinese text: they keep strerror's words.
TEST(ErrorText, CommonErrorsInChineseOthersAsTheyAre) {
    const struct {
        int error;
        std::string text;
    } cases[] = {
        {EACCES, "没有权限"},           {EPERM, "没有权限"},
        {ENOENT, "文件或文件夹不存在"}, {ENOTDIR, "路径里有一项不是文件夹"},
        {EEXIST, "已经存在"},           {ENOSPC, "磁盘空间不足"},
        {EROFS, "所在的磁盘是只读的"},  {ENAMETOOLONG, "文件名太长"},
        {EDQUOT, "超出了磁盘配额"},     {EBUSY, "正被占用"},
        {ETXTBSY, "正被占用"},          {ENOEXEC, "不是可以运行的程序"},
        {EIO, std::strerror(EIO)},
    };
    for (const auto& c : cases) EXPECT_EQ(errnoText(c.error), c.text) << c.error;
    EXPECT_EQ(errnoFailure(opMakeFolder, "ro/new", EACCES), "无法创建文件夹 ro/new: 没有权限");
}

// A message of its own names the operation once: only the reason is kept,
// with the folder above that failed when it was not the one asked for.
TEST(ErrorText, FailureReasonForAMessageOfItsOwn) {
    // A folder above the requested one, /ro for /ro/out/a, stays in front of the reason. An
    // unrelated path or another operation leaves the message whole. "Ep1: Intro" rules out a cut
    // at the first colon.
    const struct {
        std::string failure, path, reason;
    } cases[] = {
        {"无法创建文件夹 /ro/out: 所在的磁盘是只读的", "/ro/out", "所在的磁盘是只读的"},
        {"无法创建文件夹 /ro/out/: 没有权限", "/ro/out/", "没有权限"},
        {"无法创建文件夹 /ro: 所在的磁盘是只读的", "/ro/out/a", "/ro 所在的磁盘是只读的"},
        {"无法创建文件夹 d/file: 路径里有一项不是文件夹", "d/file/sub", "d/file 路径里有一项不是文件夹"},
        {"无法创建文件夹 Ep1: Intro: 没有权限", "Ep1: Intro", "没有权限"},
        {"无法打开 /x: 没有权限", "/x", "无法打开 /x: 没有权限"},
        {"无法创建文件夹 /elsewhere: 没有权限", "/ro/out", "无法创建文件夹 /elsewhere: 没有权限"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureReason(c.failure, opMakeFolder, c.path), c.reason) << c.failure;
}

}  // namespace
