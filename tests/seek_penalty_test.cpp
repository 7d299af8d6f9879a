#include "system/seek_penalty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tool_runner.h"
#endif

namespace {

TEST(SeekPenalty, RotationalFlagText) {
    EXPECT_EQ(parseRotationalFlag("1\n"), true);
    EXPECT_EQ(parseRotationalFlag("0\n"), false);
    EXPECT_EQ(parseRotationalFlag(" 0 "), false);
    for (const char* text : {"", "\n", "2\n", "10\n", "yes", "-1"}) {
        EXPECT_EQ(parseRotationalFlag(text), std::nullopt) << "[" << text << "]";
    }
}

TEST(SeekPenalty, StorageQueryReply) {
    // Version 12, size 12, the flag, padding: what the system fills in.
    std::vector<unsigned char> reply = {12, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(parseSeekPenaltyReply(reply.data(), reply.size()), true);
    reply[8] = 0;
    EXPECT_EQ(parseSeekPenaltyReply(reply.data(), reply.size()), false);
    // Only nine bytes returned still carry the flag.
    reply[8] = 1;
    EXPECT_EQ(parseSeekPenaltyReply(reply.data(), 9), true);
    // Too short, or a reply that says it ends before the flag.
    EXPECT_EQ(parseSeekPenaltyReply(reply.data(), 8), std::nullopt);
    EXPECT_EQ(parseSeekPenaltyReply(nullptr, 0), std::nullopt);
    reply[4] = 8;
    EXPECT_EQ(parseSeekPenaltyReply(reply.data(), reply.size()), std::nullopt);
}

#ifndef _WIN32
// A small /sys: a rotating disk sda with partition sda1, a solid-state disk
// nvme0n1 with partition p1, a device-mapper volume on top, and a device
// whose flag file is missing.
struct FakeSys {
    ScratchDir dir;
    FakeSys() {
        disk("devices/pci0/ata1/block/sda", "1\n");
        partition("devices/pci0/ata1/block/sda/sda1");
        disk("devices/pci0/nvme/block/nvme0n1", "0\n");
        partition("devices/pci0/nvme/block/nvme0n1/nvme0n1p1");
        disk("devices/virtual/block/dm-0", "0\n");
        dir.dir("devices/virtual/block/zram9");
        link("8:0", "../../devices/pci0/ata1/block/sda");
        link("8:1", "../../devices/pci0/ata1/block/sda/sda1");
        link("259:1", "../../devices/pci0/nvme/block/nvme0n1/nvme0n1p1");
        link("253:0", "../../devices/virtual/block/dm-0");
        link("252:9", "../../devices/virtual/block/zram9");
    }
    void disk(const std::string& path, const std::string& flag) { dir.file(path + "/queue/rotational", flag); }
    void partition(const std::string& path) { dir.file(path + "/partition", "1\n"); }
    void link(const std::string& number, const std::string& target) {
        dir.dir("dev/block");
        ASSERT_EQ(symlink(target.c_str(), (dir / ("dev/block/" + number)).c_str()), 0);
    }
};

TEST(SeekPenalty, BlockDeviceFlagUnderSys) {
    FakeSys sys;
    EXPECT_EQ(rotationalFlag(sys.dir.path, 8, 0), true);
    EXPECT_EQ(rotationalFlag(sys.dir.path, 8, 1), true);  // the partition's disk
    EXPECT_EQ(rotationalFlag(sys.dir.path, 259, 1), false);
    EXPECT_EQ(rotationalFlag(sys.dir.path, 253, 0), false);
    EXPECT_EQ(rotationalFlag(sys.dir.path, 252, 9), std::nullopt);  // no flag
    EXPECT_EQ(rotationalFlag(sys.dir.path, 0, 42), std::nullopt);   // tmpfs, NFS: no block device
}

TEST(SeekPenalty, ThisMachinesFilesAnswer) {
    ScratchDir dir;
    std::string file = dir.file("a.mov");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Whatever disk holds it, the answer is the one /sys gives, unknown as none.
    EXPECT_EQ(hasSeekPenalty(file), rotationalFlag("/sys", major(st.st_dev), minor(st.st_dev)).value_or(false));
    EXPECT_FALSE(hasSeekPenalty(dir / "missing.mov"));
    if (std::filesystem::is_directory("/dev/shm")) {
        std::string shm = "/dev/shm/sorbelitune-seek-" + std::to_string(getpid());
        { std::ofstream(shm) << "x"; }
        EXPECT_FALSE(hasSeekPenalty(shm));  // memory holds it
        std::filesystem::remove(shm);
    }
}
#endif

}  // namespace
