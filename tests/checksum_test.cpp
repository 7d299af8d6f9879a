/*
 * Checks the three steps around a downloaded archive's SHA-256: taking the file name from the URL,
 * finding that name's digest in a published checksum text, and comparing it with the computed one.
 * The last two return either success or a message for the user, and the tests pin the exact
 * wording of these messages.
 */
#include "supply/checksum.h"

#include <gtest/gtest.h>

namespace {

const std::string digestA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string digestB = "60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752";

std::string upper(std::string text) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(UrlFileNameTest, TakesTheLastPathElement) {
    // Query and fragment are cut off before the last slash is looked for, so "b.zip#x/y" gives
    // "b.zip" and not "y". A URL without a path gives an empty name, not the host.
    const std::pair<std::string, std::string> cases[] = {
        {"https://example.org/ffmpeg/builds/ffmpeg-release-essentials.zip", "ffmpeg-release-essentials.zip"},
        {"https://example.org/a/b.zip?download=1#top", "b.zip"},
        {"https://example.org/a/b.zip#x/y", "b.zip"},
        {"https://example.org/a/?name=b.zip", ""},
        {"https://example.org", ""},
        {"https://example.org?x=/y.zip", ""},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(urlFileName(url), name) << url;
}

TEST(ExpectedDigestTest, FindsTheArchiveInEveryAcceptedForm) {
    const std::string name = "ffmpeg.zip";
    // Name and digest may be parted by one space, two, or a space and a star, and lines may end in
    // CRLF. Upper-case digests come back in lower case. Names are matched whole, so
    // "ffmpeg.zip.asc" does not count. A repeated entry is fine if it agrees, and a digest alone
    // in the text needs no name.
    const std::pair<std::string, std::string> cases[] = {
        {digestA + "  ffmpeg.zip\n", digestA},
        {digestA + " *ffmpeg.zip\n", digestA},
        {digestA + " ffmpeg.zip", digestA},
        {digestB + "  other.zip\r\n" + upper(digestA) + "  ffmpeg.zip\r\n", digestA},
        {digestB + "  ffmpeg.zip.asc\n" + digestA + "  ffmpeg.zip\n", digestA},
        {"# published digests\n\n" + digestA + "  ffmpeg.zip\n", digestA},
        {digestA + "  ffmpeg.zip\n" + digestA + " *ffmpeg.zip\n", digestA},
        {digestA, digestA},
        {"  " + upper(digestA) + "\r\n\r\n", digestA},
    };
    for (const auto& [text, digest] : cases) {
        const auto found = expectedDigest(text, name);
        ASSERT_TRUE(found) << text << "\n" << found.error();
        EXPECT_EQ(*found, digest) << text;
    }
}

TEST(ExpectedDigestTest, RefusesFilesThatDoNotNameTheArchive) {
    // There are three kinds of refusal: no usable entry, usable entries but none for this archive,
    // and entries for it that disagree. Two bare digests are ambiguous and count as a format
    // error. Names must match exactly, so other case, a folder in front or a trailing space makes
    // a different name.
    const std::pair<std::string, std::string> cases[] = {
        {"", "校验文件格式不正确"},
        {"not a checksum file\n", "校验文件格式不正确"},
        {digestA.substr(1) + "  ffmpeg.zip\n", "校验文件格式不正确"},
        {digestA + "x  ffmpeg.zip\n", "校验文件格式不正确"},
        {digestA + "\tffmpeg.zip\n", "校验文件格式不正确"},
        {digestA + "\n" + digestB + "\n", "校验文件格式不正确"},
        {digestB + "  other.zip\n", "校验文件里没有 ffmpeg.zip 的 SHA-256"},
        {digestA + "  FFMPEG.zip\n", "校验文件里没有 ffmpeg.zip 的 SHA-256"},
        {digestA + "  dist/ffmpeg.zip\n", "校验文件里没有 ffmpeg.zip 的 SHA-256"},
        {digestA + "  ffmpeg.zip \n", "校验文件里没有 ffmpeg.zip 的 SHA-256"},
        {digestA + "  ffmpeg.zip\n" + digestB + "  ffmpeg.zip\n", "校验文件里 ffmpeg.zip 的 SHA-256 前后不一致"},
    };
    for (const auto& [text, message] : cases) {
        const auto found = expectedDigest(text, "ffmpeg.zip");
        ASSERT_FALSE(found) << text;
        EXPECT_EQ(found.error(), message) << text;
    }
}

TEST(VerifyDigestTest, AcceptsOnlyTheSameDigest) {
    EXPECT_TRUE(verifyDigest(digestA, digestA));
    EXPECT_TRUE(verifyDigest(digestA, upper(digestA)));
    // The 63-digit prefix makes sure that the whole length is compared, not just the shared part.
    const std::string others[] = {digestB, "", digestA.substr(0, 63)};
    for (const auto& other : others) {
        const auto checked = verifyDigest(digestA, other);
        ASSERT_FALSE(checked) << other;
        EXPECT_EQ(checked.error(), "SHA-256 校验失败: 下载的文件与发布的校验值不一致");
    }
    // Two empty digests are equal as text but must still be refused, or a missing value on both
    // sides would pass as a match.
    EXPECT_FALSE(verifyDigest("", ""));
}

}  // namespace
