/*
 * Checks the unpacking of ffmpeg from a ZIP archive, first alone and then as the last step of a
 * verified download. The extraction tests build archives in a scratch folder and call
 * extractFFmpegExe directly. The download tests publish archives with their checksum files on a
 * loopback server, then run downloadFFmpeg through the fixture's download(), which also collects
 * the printed messages. A table of bad sources is run against the same fixture, each source first
 * alone and then ahead of a good one. Many tests put "the old one" at the destination beforehand,
 * so that a failure can be shown to leave it untouched. Work that has to be killed or limited in
 * file size runs in a child process.
 */
#include "supply/ffmpeg_download.h"

#include "environment_guard.h"
#include "ffmpeg_supply/part_pipe.h"
#include "ffmpeg_supply/supply_support.h"
#include "loopback_server.h"
#include "recording_reporter.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

namespace {

using namespace supply;

// A script rather than plain text, so that a test can compare the bytes and also run the unpacked
// file and read "fetched" from its output.
const std::string ffmpegContent = "#!/bin/sh\necho fetched\n";

TEST(EntryBaseNameTest, TakesTheLastElementOfEitherSeparator) {
    // Trailing separators are dropped before the last element is taken: "a/b//" gives "b", not an
    // empty name. A name made of separators alone has no element left and gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"ffmpeg", "ffmpeg"},  {"a/b/ffmpeg", "ffmpeg"}, {"a\\b\\ffmpeg", "ffmpeg"}, {"a/b\\ffmpeg", "ffmpeg"},
        {"ffmpeg/", "ffmpeg"}, {"a/b//", "b"},           {"a\\bin\\", "bin"},        {"", ""},
        {"///", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(entryBaseName(name), expected) << name;
}

class ExtractTest : public ::testing::Test {
protected:
    // Gives each archive a new file name. The counter is shared with content(), so after two
    // content files the next archive is archive3.zip.
    std::string archive(const std::vector<ZipItem>& items) {
        const std::string path = scratch / ("archive" + std::to_string(++count_) + ".zip");
        makeZip(path, items);
        return path;
    }
    std::string content(const std::string& text) { return scratch.file("content" + std::to_string(++count_), text); }

    ScratchDir scratch;
    // Initialised from scratch, so it has to stay declared below it.
    std::string dest = scratch / "install/ffmpeg";

private:
    int count_ = 0;
};

// The first entry whose base name is ffmpeg in any letter case wins, and the entries after it are
// ignored. In "slash folders", x/bin/ffmpeg.exe is not a match, x/bin/ffmpeg is, and y/ffmpeg
// comes too late. Wrong choices hold "other", so the content tells which entry was taken.
TEST_F(ExtractTest, ChoosesTheFirstFileNamedFFmpegWhateverItsCaseAndFolder) {
    const std::string good = content(ffmpegContent);
    const std::string other = content("other");
    struct {
        const char* what;
        std::vector<ZipItem> items;
    } cases[] = {
        {"upper case", {{"readme.txt", other}, {"FFMPEG", good}}},
        {"slash folders", {{"x/bin/ffmpeg.exe", other}, {"x/bin/ffmpeg", good}, {"y/ffmpeg", other}}},
        {"backslash folders", {{"x\\bin\\ffmpeg", good, 0, false}}},
        {"folders passed over",
         {{"ffmpeg/", ""}, {"a/ffmpeg", "", 0, true, true}, {"ffmpeg/bin/ffmpeg", good}, {"b/ffmpeg", other}}},
    };
    for (const auto& c : cases) {
        // Written anew in each round: otherwise the file left by the previous case, which has the
        // same expected content, could hide an extraction that wrote nothing.
        scratch.file("install/ffmpeg", "the old one");
        auto result = extractFFmpegExe(archive(c.items), dest);
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        EXPECT_EQ(readFile(dest), ffmpegContent) << c.what;
        // The mask covers the run bits of owner, group and others, and all three must be set.
        EXPECT_EQ(modeOf(dest) & 0111, 0111) << c.what;
        EXPECT_FALSE(fileExists(dest + ".part")) << c.what;
    }
    EXPECT_EQ(runProgram(dest, {}).out, "fetched\n");
}

TEST_F(ExtractTest, FailuresLeaveTheOldFileAndNoPartFile) {
    const std::string good = content(ffmpegContent);
    const std::string damagedText = "a stored entry whose CRC-32 will not match";
    // The damaged entry comes first and an intact ffmpeg follows it. A success here would mean
    // that the extraction went on to the second match after the first had failed.
    const std::string damaged = archive({{"a/ffmpeg", content(damagedText), 0, false}, {"b/ffmpeg", good}});
    corruptStoredContent(damaged, damagedText);
    const std::string notZip = scratch.file("not.zip", std::string(5000, 'z'));
    struct {
        const char* what;
        std::string archive;
        std::string error;  // empty: any error
    } cases[] = {
        {"no entry", archive({{"bin/ffmpeg.exe", good}, {"ffmpeg/", ""}}), "压缩包里没有找到 ffmpeg"},
        {"only the first match is tried", damaged, ""},
        {"not a ZIP file", notZip, ""},
        {"missing archive", scratch / "missing.zip", ""},
    };
    for (const auto& c : cases) {
        scratch.file("install/ffmpeg", "the old one");
        auto result = extractFFmpegExe(c.archive, dest);
        ASSERT_FALSE(result) << c.what;
        // Where the table names no text, the round asks only for some non-empty message, because
        // the wording then isn't fixed by this test.
        if (!c.error.empty()) {
            EXPECT_EQ(result.error(), c.error) << c.what;
        }
        EXPECT_FALSE(result.error().empty()) << c.what;
        EXPECT_EQ(readFile(dest), "the old one") << c.what;
        EXPECT_FALSE(fileExists(dest + ".part")) << c.what;
    }
}

TEST_F(ExtractTest, AKillMidwayLeavesTheOldFile) {
    const std::string big = archive({{"bin/ffmpeg", "", 16LL << 20}});
    scratch.file("install/ffmpeg", "the old one");
    // Stands at the path of the part file before the child starts, so that the parent can count
    // the bytes which the child writes there and choose the moment of the kill.
    PartPipe part(dest + ".part");
    ASSERT_TRUE(part.isOpen());
    // 1 MiB of the entry's 16 MiB, which leaves most of the unpacking still to do when the signal
    // arrives.
    constexpr std::size_t underWay = 1 << 20;
    // The first function runs in the child and the second in the parent, which is given the
    // child's process id. The result is a wait status, to be read with the WIF macros.
    const int status = inChild([&] { return extractFFmpegExe(big, dest) ? 0 : 1; },
                               [&](pid_t child) {
                                   // Until the unpacking is under way, or has ended without its part file.
                                   for (int i = 0; i < 2000 && !part.drain(underWay, 10); ++i) {
                                       // Zeroed first, because with WNOHANG a child that is still
                                       // running is reported by si_pid being 0.
                                       siginfo_t ended{};
                                       // WNOWAIT leaves an ended child waiting to be collected.
                                       // Its process id therefore can't pass to another process
                                       // before the kill below, and its status can still be read
                                       // afterwards.
                                       waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
                                       if (ended.si_pid != 0) break;
                                   }
                                   kill(child, SIGKILL);
                               });
    // Without these two assertions the test could pass for the wrong reason: the old file also
    // survives when the unpacking never began, and a child that finished early was not interrupted
    // at all.
    ASSERT_GE(part.received().size(), underWay) << "the unpacking wrote no part file";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the unpacking ended before the kill";
    // The part file is not checked here: SIGKILL can't be caught, so the child has no chance to
    // clean up after itself.
    EXPECT_EQ(readFile(dest), "the old one");
}

TEST_F(ExtractTest, AFullDiskLeavesTheOldFileAndNoPartFile) {
    const std::string big = archive({{"bin/ffmpeg", "", 8LL << 20}});
    scratch.file("install/ffmpeg", "the old one");
    const int status = inChild([&] {
        // The entry unpacks to 8 MiB against a limit of 1 MiB, so the writing has to fail part
        // way. The limit is set in the child to keep it away from the test process and the tests
        // after it.
        limitFileSize(1 << 20);
        auto result = extractFFmpegExe(big, dest);
        // The child's verdict travels as its exit code, 0 for the expected failure. "File too
        // large" is the system's text for EFBIG, which ties the failure to the limit and not to
        // some other cause.
        return !result && result.error().find("File too large") != std::string::npos ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dest), "the old one");
    EXPECT_FALSE(fileExists(dest + ".part"));
}

// The download against a loopback server; the temporary folder is the test's.
class DownloadTest : public ::testing::Test {
public:
    // The order matters: the environment is settled before anything is fetched, and the www folder
    // is filled before the server starts on it. The private TMPDIR lets the tests list what a
    // download leaves behind.
    void SetUp() override {
        for (const auto& name : machineSettings) env.clear(name);
        env.set("TMPDIR", scratch.dir("tmp"));
        scratch.dir("www");
        publish("good.zip", {{"ffmpeg-7.1/", ""},
                             {"ffmpeg-7.1/bin/ffmpeg", scratch.file("src/ffmpeg", ffmpegContent)},
                             {"ffmpeg-7.1/bin/ffprobe", scratch.file("src/ffprobe", "probe")}});
        server.emplace(scratch / "www", scratch / "server.log");
    }

    // Puts the archive and its sha256sum file on the server.
    void publish(const std::string& name, const std::vector<ZipItem>& items) {
        makeZip(scratch / ("www/" + name), items);
        // The sum is taken from the finished archive, so this must follow makeZip.
        scratch.file("www/" + name + ".sha256", sumLine(scratch / ("www/" + name), name));
    }
    DownloadSource source(const std::string& name) const { return {files(name), files(name + ".sha256")}; }
    std::string files(const std::string& name) const { return server->http("/files/" + name); }

    // printed: the messages, each followed by a line break, as a console
    // without colours shows them.
    std::expected<std::string, std::string> download(const std::vector<DownloadSource>& sources,
                                                     std::string* printed = nullptr) {
        RecordingReporter reporter;
        auto result = downloadFFmpeg(dir, sources, reporter);
        // The recorder's last entry must be the end of the progress, whether the download
        // succeeded or failed. As this sits in the helper, the tests that download through it
        // check it too.
        EXPECT_EQ(reporter.log.back(), "download ended") << "the progress ends on every way out";
        std::string messages;
        for (const std::string& entry : reporter.log) {
            // The prefix is 7 characters long, so "plain: x" adds "x" and a line break. Other
            // entries of the log are left out.
            if (entry.starts_with("plain: ")) messages += entry.substr(7) + "\n";
        }
        if (printed) *printed = messages;
        return result;
    }

    EnvironmentGuard env;
    ScratchDir scratch;
    std::string dir = scratch / "install/here";
    // Optional because it can start only once SetUp has made its folder. Members are destroyed in
    // reverse order, so the server goes before the scratch folder it serves from.
    std::optional<LoopbackServer> server;
};

TEST_F(DownloadTest, FetchesVerifiesAndUnpacks) {
    std::string printed;
    auto result = download({source("good.zip")}, &printed);
    ASSERT_EQ(result, dir + "/ffmpeg");
    EXPECT_EQ(readFile(*result), ffmpegContent);
    EXPECT_EQ(modeOf(*result) & 0111, 0111);
    EXPECT_EQ(printed, "");
    // The archive also holds ffprobe, so a single name here shows that nothing but ffmpeg was
    // unpacked.
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"ffmpeg"});
    EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{});
    // The archive is requested before its checksum file, and each of them once.
    EXPECT_EQ(server->targets(), (std::vector<std::string>{"/files/good.zip", "/files/good.zip.sha256"}));
}

TEST_F(DownloadTest, AcceptsABareDigestAndFollowsRedirects) {
    // A digest without a file name, set between leading blanks and a CR LF, must still be
    // accepted.
    scratch.file("www/bare.sha256", "  " + sha256Of(scratch / "www/good.zip") + "\r\n");
    auto result = download({{server->http("/redirect/3?to=/files/good.zip"), files("bare.sha256")}});
    ASSERT_EQ(result, dir + "/ffmpeg");
    EXPECT_EQ(readFile(*result), ffmpegContent);
}

// One bad source and the error it should give. Both are functions of the fixture because the table
// is built before any test runs, when the server and its address don't exist yet.
struct DownloadFailureCase {
    const char* what;
    std::function<DownloadSource(DownloadTest&)> source;
    std::function<std::string(DownloadTest&)> error;  // nullptr: any error
};

// The client's texts may say how long an attempt took ("after 6 ms"),
// which differs from one attempt to the next.
std::string withoutTimings(const std::string& text) {
    // "after 6 ms" and "after 12 ms" both become "after N ms", so two attempts at the same source
    // compare equal.
    static const std::regex timing("after [0-9]+ ms");
    return std::regex_replace(text, timing, "after N ms");
}

class DownloadFailureTest : public DownloadTest, public ::testing::WithParamInterface<DownloadFailureCase> {
protected:
    void SetUp() override {
        // Comes first, since publish() and the files below need the folders and the good archive
        // made there.
        DownloadTest::SetUp();
        publish("empty-handed.zip", {{"ffmpeg-7.1/bin/ffprobe", scratch.file("src/probe", "probe")}});
        publish("evil.zip", {{"bin/ffmpeg", scratch.file("src/evil", "#!/bin/sh\necho evil\n")}});
        // The digest of good.zip under the name evil.zip: the lookup by name succeeds and only the
        // comparison of digests can refuse the archive. The next file has the same digest under a
        // name nobody asks for, so there the lookup itself fails.
        scratch.file("www/lying.sha256", sumLine(scratch / "www/good.zip", "evil.zip"));
        scratch.file("www/others-only.sha256", sumLine(scratch / "www/good.zip", "something-else.zip"));
        const std::string damagedText = "stored bytes whose CRC-32 will not match";
        makeZip(scratch / "www/damaged.zip", {{"bin/ffmpeg", scratch.file("src/damaged", damagedText), 0, false}});
        // Damaged before its sum is taken, so the checksum matches and the failure has to come
        // from unpacking.
        corruptStoredContent(scratch / "www/damaged.zip", damagedText);
        scratch.file("www/damaged.zip.sha256", sumLine(scratch / "www/damaged.zip", "damaged.zip"));
        scratch.file("www/not.zip", std::string(3000, 'n'));
        scratch.file("www/not.zip.sha256", sumLine(scratch / "www/not.zip", "not.zip"));
    }
};

TEST_P(DownloadFailureTest, NothingIsUnpackedAndTheNextSourceIsTried) {
    const DownloadSource bad = GetParam().source(*this);
    const std::string what = GetParam().what;

    scratch.file("install/here/ffmpeg", "the old one");
    // The source alone shows its own error and what it leaves on disk. That error is then reused
    // to predict the message printed when a second source follows.
    auto alone = download({bad});
    ASSERT_FALSE(alone) << what;
    if (GetParam().error) {
        EXPECT_EQ(alone.error(), GetParam().error(*this)) << what;
    }
    EXPECT_EQ(readFile(dir + "/ffmpeg"), "the old one") << what;
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"ffmpeg"}) << what;
    EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{}) << what;

    std::string printed;
    auto result = download({bad, source("good.zip")}, &printed);
    ASSERT_EQ(result, dir + "/ffmpeg") << what;
    EXPECT_EQ(readFile(*result), ffmpegContent) << what;
    // Timings are evened out on both sides, because the bad source was fetched twice and its text
    // may name a different duration each time.
    EXPECT_EQ(withoutTimings(printed), withoutTimings("下载失败，换下一个源..." + alone.error() + "\n")) << what;
    EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{}) << what;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DownloadFailureTest,
    ::testing::Values(
        DownloadFailureCase{"status 404",
                            [](DownloadTest& test) {
                                // No checksum URL is given, yet the expected error is the HTTP
                                // status: a failed archive request is reported ahead of the
                                // missing checksum.
                                return DownloadSource{test.server->http("/status/404"), ""};
                            },
                            [](DownloadTest& test) { return "HTTP 404: " + test.server->http("/status/404"); }},
        DownloadFailureCase{"status 500",
                            [](DownloadTest& test) {
                                return DownloadSource{test.server->http("/status/500"), ""};
                            },
                            [](DownloadTest& test) { return "HTTP 500: " + test.server->http("/status/500"); }},
        DownloadFailureCase{"body breaks off",
                            [](DownloadTest& test) {
                                return DownloadSource{test.server->http("/broken/500000/70000"), ""};
                            },
                            nullptr},
        DownloadFailureCase{"redirect loop",
                            [](DownloadTest& test) {
                                return DownloadSource{test.server->http("/loop"), ""};
                            },
                            nullptr},
        DownloadFailureCase{"unreachable host",
                            [](DownloadTest&) {
                                return DownloadSource{"http://127.0.0.1:1/x.zip", ""};
                            },
                            nullptr},
        DownloadFailureCase{"malformed URL",
                            [](DownloadTest&) {
                                return DownloadSource{"not a url", ""};
                            },
                            nullptr},
        DownloadFailureCase{"no checksum URL",
                            [](DownloadTest& test) {
                                // A sound archive is still refused when there is no checksum to
                                // hold it against.
                                return DownloadSource{test.files("good.zip"), ""};
                            },
                            [](DownloadTest&) { return std::string("这个下载源没有校验文件，不能确认下载内容"); }},
        DownloadFailureCase{
            "no checksum file",
            [](DownloadTest& test) {
                return DownloadSource{test.files("good.zip"), test.files("missing.sha256")};
            },
            [](DownloadTest& test) { return "无法下载校验文件: HTTP 404: " + test.files("missing.sha256"); }},
        DownloadFailureCase{"checksum file without the archive",
                            [](DownloadTest& test) {
                                return DownloadSource{test.files("good.zip"), test.files("others-only.sha256")};
                            },
                            [](DownloadTest&) { return std::string("校验文件里没有 good.zip 的 SHA-256"); }},
        DownloadFailureCase{"not a checksum file",
                            [](DownloadTest& test) {
                                return DownloadSource{test.files("good.zip"), test.files("good.zip")};
                            },
                            nullptr},
        DownloadFailureCase{
            "different digest",
            [](DownloadTest& test) {
                return DownloadSource{test.files("evil.zip"), test.files("lying.sha256")};
            },
            [](DownloadTest&) { return std::string("SHA-256 校验失败: 下载的文件与发布的校验值不一致"); }},
        DownloadFailureCase{"archive swapped",
                            [](DownloadTest& test) {
                                // The list names only good.zip, so evil.zip fails at the lookup by
                                // name, before any digests are compared.
                                return DownloadSource{test.files("evil.zip"), test.files("good.zip.sha256")};
                            },
                            [](DownloadTest&) { return std::string("校验文件里没有 evil.zip 的 SHA-256"); }},
        DownloadFailureCase{"not a ZIP file", [](DownloadTest& test) { return test.source("not.zip"); }, nullptr},
        DownloadFailureCase{"no ffmpeg in the archive",
                            [](DownloadTest& test) { return test.source("empty-handed.zip"); },
                            [](DownloadTest&) { return std::string("压缩包里没有找到 ffmpeg"); }},
        DownloadFailureCase{"bad CRC", [](DownloadTest& test) { return test.source("damaged.zip"); }, nullptr}),
    [](const auto& testInfo) {
        std::string name;
        // GoogleTest takes only letters, digits and underscores in these names, so "status 404"
        // becomes "status_404". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char c : std::string(testInfo.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(DownloadTest, EveryFailureIsPrintedAndTheLastReturned) {
    std::string printed;
    const std::string first = server->http("/status/404");
    const std::string second = server->http("/status/503");
    const std::string third = server->http("/status/410");
    auto result = download({{first, ""}, {second, ""}, {third, ""}}, &printed);
    // Three different statuses make the results tell the sources apart: 404 and 503 are printed as
    // the search moves on, while 410 is returned and not printed.
    EXPECT_EQ(result, std::unexpected("HTTP 410: " + third));
    EXPECT_EQ(printed,
              "下载失败，换下一个源...HTTP 404: " + first + "\n下载失败，换下一个源...HTTP 503: " + second + "\n");
    EXPECT_TRUE(fileExists(dir));
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{});
    EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{});
}

TEST_F(DownloadTest, SetUpFailuresEndBeforeAnyRequest) {
    EXPECT_EQ(download({}), std::unexpected(std::string("没有可用的下载地址")));
    EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{});

    scratch.file("a-file");
    // A folder can't be created below a regular file, so the install folder can't be made.
    dir = scratch / "a-file/below";
    EXPECT_FALSE(download({source("good.zip")}));

    // Back to a usable folder, so that the missing TMPDIR is the one thing wrong in the next
    // attempt.
    dir = scratch / "install/here";
    env.set("TMPDIR", scratch / "no-such-tmp");
    EXPECT_FALSE(download({source("good.zip")}));
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(DownloadTest, RefusesAnUntrustedCertificate) {
    auto [cert, key] = makeCertificate(scratch);
    LoopbackServer secure(scratch / "www", scratch / "secure.log", {"--tls", cert, key});
    const DownloadSource tls{secure.url("https", "/files/good.zip"), secure.url("https", "/files/good.zip.sha256")};
    auto result = download({tls});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
    // The refusal comes during the TLS handshake, so no request may have reached the server.
    EXPECT_TRUE(secure.requests().empty());

    // The same source succeeds once its certificate is trusted, which shows that trust alone was
    // the obstacle. The variable takes effect for the next download in the same process.
    env.set("SSL_CERT_FILE", cert);
    EXPECT_EQ(download({tls}), dir + "/ffmpeg");
}

TEST_F(DownloadTest, AFullDiskLeavesTheOldFileAndNothingElse) {
    publish("big.zip", {{"bin/ffmpeg", "", 8LL << 20}});
    scratch.file("install/here/ffmpeg", "the old one");
    const int status = inChild([&] {
        limitFileSize(1 << 20);
        // The same source twice, so the fallback meets the limit as well and its error is the one
        // returned. Both attempts have to clean up the temporary folder.
        auto result = download({source("big.zip"), source("big.zip")});
        return !result && result.error().find("File too large") != std::string::npos ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir + "/ffmpeg"), "the old one");
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"ffmpeg"});
    EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{});
}

}  // namespace
