// SHA-256 over BCrypt: known digests, a digest carried across many reads,
// Chinese names, and errors that name the path.
#include "supply/sha256.h"

#include <gtest/gtest.h>

#include "windows_test_support.h"

namespace {

using wintest::ScratchDir;

TEST(Sha256WindowsTest, MatchesKnownDigests) {
    ScratchDir scratch;
    const struct {
        std::string name;
        std::string content;
        std::string digest;
    } cases[] = {
        {"empty.bin", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc.bin", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Many reads long: the state must carry from one piece to the next.
        {"中文 名字.zip", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Text-mode reading would change these bytes.
        {"binary.bin", std::string("\r\n\x1a\r\0\n", 6),
         "8544082cc1ce00878347fab3681993d85dde5e80aac01ef277cd5ef0959dda85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto digest = sha256File(scratch.file(c.name, c.content));
        ASSERT_TRUE(digest) << digest.error();
        EXPECT_EQ(*digest, c.digest);
    }
}

TEST(Sha256WindowsTest, UnreadablePathGivesTheSystemTextAndThePath) {
    ScratchDir scratch;
    createDirs(scratch / "文件夹");
    const std::string paths[] = {scratch / "缺少.zip", scratch / "文件夹"};
    for (const auto& path : paths) {
        const auto digest = sha256File(path);
        ASSERT_FALSE(digest);
        EXPECT_NE(digest.error().find(path), std::string::npos) << digest.error();
    }
}

}  // namespace
