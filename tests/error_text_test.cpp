#include "system/error_text.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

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

}  // namespace
