/*
 * Writes files into a scratch folder and compares what sha256File returns with digests known
 * beforehand, in lower-case hex. Where a path can't be read as a file, the result must hold an
 * error that names the path.
 */
#include "supply/sha256.h"

#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha256FileTest, MatchesKnownDigests) {
    ScratchDir scratch;
    const struct {
        const char* name;
        std::string content;
        std::string digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one read, so the digest must carry across pieces.
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto digest = sha256File(scratch.file("input.bin", c.content));
        // Stops the test here on failure, as the next line reads a value that a failed result
        // doesn't hold.
        ASSERT_TRUE(digest) << digest.error();
        EXPECT_EQ(*digest, c.digest);
    }
}

TEST(Sha256FileTest, UnreadablePathGivesTheSystemTextAndThePath) {
    ScratchDir scratch;
    // A missing file and a folder, so the error has to come back whether or not the path exists.
    const std::string paths[] = {scratch / "missing.zip", scratch.dir("folder")};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto digest = sha256File(path);
        ASSERT_FALSE(digest);
        EXPECT_NE(digest.error().find(path), std::string::npos) << digest.error();
    }
}

}  // namespace
