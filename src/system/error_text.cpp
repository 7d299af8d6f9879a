/*
 * Puts error numbers into the user's words and builds failure texts of operation, path and reason,
 * or takes them apart again. errnoFailure joins the parts around errnoText, and failureReason
 * reads such a text back by trying the path and then its parents as the prefix. Both rely on the
 * same separators, so they change together.
 */
#include "system/error_text.h"

#include <cerrno>
#include <cstring>

#include "base/paths.h"

namespace {

struct ErrnoWording {
    int error;
    std::string_view text;
};

const ErrnoWording errnoWordings[] = {
    {EACCES, "没有权限"},
    {EPERM, "没有权限"},
    {ENOENT, "文件或文件夹不存在"},
    {ENOTDIR, "路径里有一项不是文件夹"},
    {EEXIST, "已经存在"},
    {ENOSPC, "磁盘空间不足"},
    {EROFS, "所在的磁盘是只读的"},
    {ENAMETOOLONG, "文件名太长"},
#ifdef EDQUOT
    {EDQUOT, "超出了磁盘配额"},
#endif
    {EBUSY, "正被占用"},
    {ETXTBSY, "正被占用"},
    {ENOEXEC, "不是可以运行的程序"},
};

}  // namespace

std::string errnoText(int error) {
    for (const ErrnoWording& wording : errnoWordings) {
        if (wording.error == error) return std::string(wording.text);
    }
    return std::strerror(error);
}

std::string errnoFailure(std::string_view operation, std::string_view path, int error) {
    std::string text(operation);
    text += ' ';
    text += path;
    text += ": ";
    text += errnoText(error);
    return text;
}

std::string failureReason(std::string_view failure, std::string_view operation, std::string_view path) {
    const std::string itself = cleanPath(path);
    std::string named(path);
    for (;;) {
        const std::string prefix = std::string(operation) + " " + named + ": ";
        // Path "/a/b" against "open /a: full": "open /a/b: " does not match, then "open /a: "
        // does, which gives "/a full".
        if (failure.starts_with(prefix)) {
            std::string reason(failure.substr(prefix.size()));
            return cleanPath(named) == itself ? reason : named + " " + reason;
        }
        std::string parent = dirName(named);
        // A parent no shorter than the name ends the climb, so the loop cannot run forever.
        if (parent.size() >= named.size()) return std::string(failure);
        named = std::move(parent);
    }
}
