// sorbelitune.exe -sendto / -sendto-remove under Wine: the shortcut in the
// "发送到" folder (APPDATA points at a scratch folder), read back from the
// .lnk file itself (its LinkInfo's LocalBasePath), without COM.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string shortcutName = "转为 M4A (sorbelitune).lnk";

std::uint32_t little32(const std::string& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct ShellLink {
    std::string target;  // LinkInfo's LocalBasePath; empty when there is none
    bool hasIcon = false;
};

// The parts of a Shell Link (.lnk) file that say where it points
// ([MS-SHLLINK]: a 76-byte header, the optional item ID list, LinkInfo).
ShellLink readShellLink(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ShellLink link;
    if (bytes.size() < 76 || little32(bytes, 0) != 0x4C) return link;
    const std::uint32_t flags = little32(bytes, 20);
    link.hasIcon = (flags & 0x40) != 0;  // HasIconLocation
    std::size_t at = 76;
    if (flags & 0x01)
        at += 2 + static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                           static_cast<unsigned char>(bytes[at + 1]) << 8);
    if (!(flags & 0x02)) return link;  // no LinkInfo
    const std::size_t info = at;
    const std::uint32_t localBasePath = little32(bytes, info + 16);
    if (localBasePath == 0 || info + localBasePath >= bytes.size()) return link;
    link.target = bytes.c_str() + info + localBasePath;
    return link;
}

// Runs the tool with APPDATA in a scratch folder.
struct SendToFolder {
    ScratchFolder dir;
    std::string folder = dir / "Roaming/Microsoft/Windows/SendTo";
    std::string shortcut = folder + "/" + shortcutName;

    WineOutcome run(const std::string& option) {
        // The whole output is compared: the option never looks for FFmpeg.
        return runWindows(tool, {option}, {{"APPDATA=" + windowsPath(dir / "Roaming")}});
    }
    int filesInFolder() const {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }
};

TEST(WindowsSendTo, MakesRefreshesAndRemovesTheShortcut) {
    SendToFolder sendTo;
    const std::string shortcut = windowsPath(sendTo.shortcut);

    WineOutcome added = sendTo.run("-sendto");
    EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
    EXPECT_EQ(added.out, "[OK] 已加入“发送到”菜单: " + shortcut +
                             "。用法: 在资源管理器里选中视频 → 右键 → 发送到 → 转为 M4A (sorbelitune)\n");
    ASSERT_TRUE(exists(sendTo.shortcut)) << added.out;
    const ShellLink link = readShellLink(sendTo.shortcut);
    EXPECT_EQ(link.target, windowsPath(tool));
    EXPECT_TRUE(link.hasIcon);

    // A second time writes the one shortcut anew, and leaves nothing else.
    std::filesystem::remove(sendTo.shortcut);
    std::ofstream(sendTo.shortcut) << "an old shortcut";
    WineOutcome again = sendTo.run("-sendto");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(sendTo.filesInFolder(), 1);
    EXPECT_EQ(readShellLink(sendTo.shortcut).target, windowsPath(tool));

    WineOutcome removed = sendTo.run("-sendto-remove");
    EXPECT_EQ(removed.exitCode, 0) << removed.out;
    EXPECT_EQ(removed.out, "[OK] 已从“发送到”菜单去掉本工具: " + shortcut + "\n");
    EXPECT_FALSE(exists(sendTo.shortcut));
    EXPECT_EQ(sendTo.filesInFolder(), 0);

    WineOutcome none = sendTo.run("-sendto-remove");
    EXPECT_EQ(none.exitCode, 0) << none.out;
    EXPECT_EQ(none.out, "“发送到”菜单里本来就没有本工具（" + shortcut + " 不存在）。\n");
}

TEST(WindowsSendTo, AFolderThatCannotBeWrittenIsAFailure) {
    SendToFolder sendTo;
    // A file where the folder should be.
    sendTo.dir.file("Roaming/Microsoft/Windows/SendTo", "not a folder");
    WineOutcome r = sendTo.run("-sendto");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(r.out.starts_with("错误: 无法把本工具加入“发送到”菜单: ")) << r.out;
}

}  // namespace
