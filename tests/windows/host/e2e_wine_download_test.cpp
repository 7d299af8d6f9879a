// Fetching FFmpeg as users meet it on Windows: the test build of the tool
// (download sources from SORBELITUNE_TEST_SOURCES) on a console under Wine
// fetches an archive through WinHTTP from a loopback server, checks it
// against its SHA-256 file, unpacks ffmpeg.exe beside itself and converts
// with it; a failing source is reported and the next one used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "loopback_http.h"
#include "wine_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string loopbackTool = built("tests/windows/sorbelitune_loopback.exe");
const std::string fakeFFmpeg = built("tests/windows/fake_ffmpeg.exe");
const std::string pausePrompt = "按回车键退出...";
const std::string archiveName = "ffmpeg-release-essentials.zip";
// The whole string is compared with the agent the server logged for each request, so a change of
// the agent the tool sends has to be made here too.
const std::string userAgent = "sorbelitune/1.0.0 (Windows)";

// Temporary archives in the Wine prefix's user folders (TEMP comes from there).
std::vector<std::string> temporaryArchives() {
    std::vector<std::string> found;
    const char* prefix = std::getenv("WINEPREFIX");
    std::error_code ignored;
    // Without WINEPREFIX there is no folder to search, and the list is empty both before and after
    // a run.
    if (!prefix) return found;
    // Both the constructor and increment take an error code, so a folder that is missing or cannot
    // be read does not throw out of the test. The walk covers the whole users tree, not only TEMP.
    for (auto it = fs::recursive_directory_iterator(fs::path(prefix) / "drive_c/users", ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("ffmpeg-") && name.ends_with(".zip")) found.push_back(it->path().string());
    }
    return found;
}

// Wine's temporary folder, as a Linux path: where Explorer would open a zip.
std::string temporaryFolder() {
    std::string windows, linux;
    // cmd expands %TEMP% inside Wine and ends its line with CR LF. Both characters have to go
    // before the path is passed to winepath as an argument. An empty result means that one of the
    // two commands failed.
    if (runLinux({WINE_RUN, "cmd", "/c", "echo %TEMP%"}, &windows) != 0) return {};
    while (!windows.empty() && (windows.back() == '\n' || windows.back() == '\r')) windows.pop_back();
    if (runLinux({"winepath", "-u", windows}, &linux) != 0) return {};
    while (!linux.empty() && linux.back() == '\n') linux.pop_back();
    return linux;
}

// Each test gets its own folder tree: program holds a copy of the tool, work the clip, www what
// the server offers, and appdata the per-user folder. A run starts in work, so the tool's own
// folder and the current folder differ.
class WindowsDownload : public ::testing::Test {
protected:
    void SetUp() override {
        program = dir.dir("program") + "/sorbelitune.exe";
        // The tool unpacks ffmpeg.exe beside itself, so it runs from a copy and the build folder
        // stays as it was.
        fs::copy_file(loopbackTool, program);
        dir.file("work/clip.mov");
        dir.dir("www");
        publish(archiveName, "ffmpeg-7.1-essentials_build/bin/ffmpeg.exe", fakeFFmpeg);
        // 64 hex digits have the length of a real SHA-256, so this file looks like a proper sum
        // file and differs from the good one only in its value.
        dir.file("www/lying.sha256", std::string(64, 'a') + "  " + archiveName + "\n");
        server.emplace(dir / "www", dir / "server.log");
        ASSERT_TRUE(server->running()) << "the loopback server did not start";
        // Taken before any run of the tool, so that leftArchives can tell archives that were
        // already there from new ones.
        archivesBefore = temporaryArchives();
    }

    // An archive with one entry, written by Python's zipfile, and its sum file.
    void publish(const std::string& name, const std::string& entry, const std::string& content) {
        // The parameter content is the path of a file, not its bytes: Python reads that file and
        // stores it under the name given by entry.
        const std::string archive = dir / ("www/" + name);
        const int zipped = runLinux({python(), "-c",
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                     "    z.write(sys.argv[3], sys.argv[2])\n",
                                     archive, entry, content});
        ASSERT_EQ(zipped, 0);
        std::string sum;
        ASSERT_EQ(runLinux({"sha256sum", archive}, &sum), 0);
        // sha256sum prints the digest, then the path it was given. The first 64 characters are the
        // digest; the bare archive name replaces the scratch path.
        dir.file("www/" + name + ".sha256", sum.substr(0, 64) + "  " + name + "\n");
    }

    std::string files(const std::string& name) const { return server->url("/files/" + name); }
    // A source is written as archive URL, a bar, then the URL of its sum file. Several sources are
    // joined with a space, as the test of failing sources does.
    std::string good() const { return files(archiveName) + "|" + files(archiveName + ".sha256"); }
    std::string question() const { return "现在下载 ffmpeg 到 " + windowsPath(dir / "program") + " 吗？[Y/n] "; }
    std::string installed() const { return dir / "program/ffmpeg.exe"; }

    // The second member of the settings is the folder the tool starts in, which is why the bare
    // name clip.mov finds work/clip.mov. The default answer is Enter alone, which accepts the
    // capital Y of the question.
    WineOutcome runOnConsole(const std::string& sources, TerminalScreen& screen, const std::string& answer = "\r") {
        WineSettings settings{{"LOCALAPPDATA=" + windowsPath(dir.dir("appdata")), "SORBELITUNE_TEST_SOURCES=" + sources,
                               "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
                              dir / "work"};
        // A test that downloads more than once finds clip.m4a from the run before: -y replaces it unasked.
        return runWindowsOnTerminal(program, {"-y", "clip.mov"}, settings, {{question(), answer}, {pausePrompt, "\r"}},
                                    &screen);
    }

    void expectReadyAndConverted(const WineOutcome& r, const std::string& shown) {
        EXPECT_EQ(r.exitCode, 0) << shown;
        EXPECT_NE(shown.find("[OK] ffmpeg 已就绪: " + windowsPath(installed()) + "\n"), std::string::npos) << shown;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binaries on a mismatch.
        EXPECT_TRUE(readFile(installed()) == readFile(fakeFFmpeg)) << "ffmpeg.exe differs from the published one";
        EXPECT_TRUE(exists(dir / "work/clip.m4a"));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "program")) names.push_back(entry.path().filename());
        // Directory iteration has no fixed order, so the names are sorted before the comparison.
        // The exact list also shows that no partial download or other file stayed beside the tool.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ffmpeg.exe", "sorbelitune.exe"}));
        EXPECT_EQ(leftArchives(), std::vector<std::string>{});
    }

    // Archives that appeared since the test began and stay; another test's
    // download may hold one for a moment.
    std::vector<std::string> leftArchives() const {
        std::vector<std::string> left;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The second look comes 2 seconds after the first (2000 * 1000 microseconds) and
            // replaces its result, so an archive that has gone by then is not reported.
            if (attempt > 0) usleep(2000 * 1000);
            left.clear();
            for (const auto& path : temporaryArchives()) {
                if (std::find(archivesBefore.begin(), archivesBefore.end(), path) == archivesBefore.end()) {
                    left.push_back(path);
                }
            }
            if (left.empty()) break;
        }
        return left;
    }

    ScratchFolder dir;
    std::string program;
    std::optional<LoopbackServer> server;
    std::vector<std::string> archivesBefore;
};

TEST_F(WindowsDownload, FetchesVerifiesUnpacksAndConverts) {
    TerminalScreen screen(120);
    const WineOutcome r = runOnConsole(good(), screen);
    const std::string shown = screen.text();
    expectReadyAndConverted(r, shown);
    // The progress line was drawn and then erased.
    EXPECT_NE(r.out.find("      下载中 "), std::string::npos) << r.out;
    EXPECT_EQ(shown.find("下载中"), std::string::npos) << shown;

    const auto requests = server->requests();
    // Fatal, since the two lines below index into the list. Exactly two requests, the archive
    // first and then its sum, also mean that nothing was fetched twice.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].first, "/files/" + archiveName);
    EXPECT_EQ(requests[1].first, "/files/" + archiveName + ".sha256");
    for (const auto& [target, agent] : requests) EXPECT_EQ(agent, userAgent) << target;
}

TEST_F(WindowsDownload, AFailedSourceIsReportedAndTheNextOneUsed) {
    const std::string notFound = server->url("/status/404");
    // In the first two cases the archive itself fails, so x.sha256 need not exist. The broken body
    // announces 400000 bytes and stops after 1000, the two numbers the message must show. The last
    // case pairs the good archive with the lying sum.
    const struct {
        const char* what;
        std::string source;
        std::string error;
    } cases[] = {
        {"not found", notFound + "|" + files("x.sha256"), "HTTP 404: " + notFound},
        {"body breaks off", server->url("/broken/400000/1000") + "|" + files("x.sha256"),
         "连接在收到 1000 / 400000 字节后断开"},
        {"wrong checksum", files(archiveName) + "|" + files("lying.sha256"), "SHA-256 校验失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left ffmpeg.exe beside the tool; each case has to begin without it. In
        // the first round there is nothing to remove, which is no error.
        fs::remove(installed());
        TerminalScreen screen(120);
        const WineOutcome r = runOnConsole(c.source + " " + good(), screen);
        const std::string shown = screen.text();
        // The reason must stand on the same line as the notice, so the search below is cut at the
        // next line break. The assertion comes first because substr would throw on a position of
        // npos.
        const auto notice = shown.find("下载失败，换下一个源...");
        ASSERT_NE(notice, std::string::npos) << shown;
        EXPECT_NE(shown.substr(notice, shown.find('\n', notice) - notice).find(c.error), std::string::npos) << shown;
        expectReadyAndConverted(r, shown);
    }
}

TEST_F(WindowsDownload, TheOfferedNumbersAnswerTheQuestion) {
    TerminalScreen declinedScreen(120);
    const WineOutcome declined = runOnConsole(good(), declinedScreen, "2\r");
    EXPECT_EQ(declined.exitCode, 1) << declinedScreen.text();
    EXPECT_NE(declinedScreen.text().find("需要 ffmpeg.exe 才能转换"), std::string::npos) << declinedScreen.text();
    // Declining must leave no trace: no request and no file. The second run, on the same server
    // and folder, therefore starts from the same state as the first.
    EXPECT_TRUE(server->requests().empty());
    EXPECT_FALSE(exists(installed()));

    TerminalScreen screen(120);
    const WineOutcome r = runOnConsole(good(), screen, "1\r");
    expectReadyAndConverted(r, screen.text());
}

TEST_F(WindowsDownload, RunFromAZipsTemporaryFolderItSaysSoAndFetchesIntoThePerUserFolder) {
    const std::string temp = temporaryFolder();
    ASSERT_FALSE(temp.empty()) << "Wine's TEMP is unknown";
    // This folder lies in Wine's shared TEMP rather than in dir, so the process id keeps test
    // processes apart and the test removes it itself.
    const std::string zipFolder = temp + "/Temp1_sorbelitune-test-" + std::to_string(getpid()) + ".zip";
    fs::create_directories(zipFolder + "/sorbelitune-1.0.0");
    const std::string zipped = zipFolder + "/sorbelitune-1.0.0/sorbelitune.exe";
    fs::copy_file(loopbackTool, zipped);
    const std::string perUser = windowsPath(dir / "appdata") + "\\sorbelitune";
    const std::string ask = "现在下载 ffmpeg 到 " + perUser + " 吗？[Y/n] ";
    WineSettings settings{{"LOCALAPPDATA=" + windowsPath(dir.dir("appdata")), "SORBELITUNE_TEST_SOURCES=" + good(),
                           "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
                          dir / "work"};
    TerminalScreen screen(200);
    const WineOutcome r =
        runWindowsOnTerminal(zipped, {"clip.mov"}, settings, {{ask, "\r"}, {pausePrompt, "\r"}}, &screen);
    const std::string shown = screen.text();
    std::error_code ignored;
    // Looked up before remove_all, since afterwards the file would be missing in any case.
    const bool leftInZipFolder = exists(zipFolder + "/sorbelitune-1.0.0/ffmpeg.exe");
    fs::remove_all(zipFolder, ignored);
    EXPECT_EQ(r.exitCode, 0) << shown;
    EXPECT_NE(shown.find("[提示] sorbelitune.exe 是在压缩包里直接打开的，所在的临时目录随时会被 Windows "
                         "删除；请先把压缩包全部解压，再运行解压出来的 sorbelitune.exe。"),
              std::string::npos)
        << shown;
    // The colour is checked in the raw output, where the escape sequence for bright yellow stands
    // directly before the text.
    EXPECT_NE(r.out.find("\x1b[93m[提示] sorbelitune.exe 是在压缩包里"), std::string::npos) << r.out;
    EXPECT_NE(shown.find("放到 " + perUser + " 目录（sorbelitune.exe 在压缩包的临时目录里）。"), std::string::npos)
        << shown;
    EXPECT_TRUE(readFile(dir / "appdata/sorbelitune/ffmpeg.exe") == readFile(fakeFFmpeg));
    EXPECT_FALSE(leftInZipFolder);
    EXPECT_TRUE(exists(dir / "work/clip.m4a"));
}

}  // namespace
