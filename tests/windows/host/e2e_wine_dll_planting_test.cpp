// A winhttp.dll and a bcrypt.dll planted beside sorbelitune.exe (as a web
// page can drop them into Downloads) must never load into it: Wine is told
// to prefer them (WINEDLLOVERRIDES), the tool downloads FFmpeg and checks
// its SHA-256 with the system's WinHTTP and BCrypt, and no plant leaves its
// marker. A program that imports the two DLLs, started the same way, shows
// that the plants do load where the program lets them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "loopback_http.h"
#include "wine_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string loopbackTool = built("tests/windows/sorbelitune_loopback.exe");
const std::string fakeFFmpeg = built("tests/windows/fake_ffmpeg.exe");
const std::string plantedFolder = built("tests/windows/planted");
const std::string archiveName = "ffmpeg-release-essentials.zip";
const std::string preferPlanted = "WINEDLLOVERRIDES=winhttp,bcrypt=n,b";
const std::vector<std::string> plants = {"winhttp.dll", "bcrypt.dll"};

class PlantedDlls : public ::testing::Test {
protected:
    void SetUp() override {
        program = dir.dir("Downloads");
        for (const auto& dll : plants) fs::copy_file(plantedFolder + "/" + dll, program + "/" + dll);
    }

    // The plants that were loaded: each leaves "<name as loaded>.loaded", and
    // the name can come in capitals (an import names WINHTTP.dll).
    std::vector<std::string> markers() const {
        std::vector<std::string> found;
        for (const auto& dll : plants) {
            for (const auto& entry : fs::directory_iterator(program)) {
                std::string name = entry.path().filename();
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (name == dll + ".loaded") found.push_back(dll);
            }
        }
        return found;
    }

    ScratchFolder dir;
    std::string program;
};

TEST_F(PlantedDlls, LoadIntoAProgramThatImportsThem) {
    fs::copy_file(plantedFolder + "/importing_probe.exe", program + "/importing_probe.exe");
    const WineOutcome r = runWindows(program + "/importing_probe.exe", {}, {{preferPlanted}, program});
    EXPECT_EQ(markers(), plants) << "the plants did not load: the other test would prove nothing\n" << r.out << r.err;
}

TEST_F(PlantedDlls, NeverLoadIntoTheToolWhileItDownloads) {
    fs::copy_file(loopbackTool, program + "/sorbelitune.exe");
    const std::string clip = dir.file("videos/clip.mov");
    dir.dir("www");
    const std::string archive = dir / ("www/" + archiveName);
    ASSERT_EQ(runLinux({python(), "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.write(sys.argv[2], 'ffmpeg-7.1-essentials_build/bin/ffmpeg.exe')\n",
                        archive, fakeFFmpeg}),
              0);
    std::string sum;
    ASSERT_EQ(runLinux({"sha256sum", archive}, &sum), 0);
    dir.file("www/" + archiveName + ".sha256", sum.substr(0, 64) + "  " + archiveName + "\n");
    LoopbackServer server(dir / "www", dir / "server.log");
    ASSERT_TRUE(server.running()) << "the loopback server did not start";

    const std::string sources =
        server.url("/files/" + archiveName) + "|" + server.url("/files/" + archiveName + ".sha256");
    // Started from the folder itself, so that it is the current folder too.
    WineSettings settings{
        {preferPlanted, "LOCALAPPDATA=" + windowsPath(dir.dir("appdata")), "SORBELITUNE_TEST_SOURCES=" + sources,
         "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
        program};
    TerminalScreen screen(120);
    const WineOutcome r = runWindowsOnTerminal(program + "/sorbelitune.exe", {windowsPath(clip)}, settings,
                                               {{"[Y/n]", "\r"}, {"按回车键退出...", "\r"}}, &screen);
    const std::string shown = screen.text();

    // The download really used WinHTTP and BCrypt: fetched, checked, unpacked.
    EXPECT_EQ(r.exitCode, 0) << shown;
    EXPECT_EQ(server.requests().size(), 2u) << shown;
    EXPECT_TRUE(readFile(program + "/ffmpeg.exe") == readFile(fakeFFmpeg)) << shown;
    EXPECT_TRUE(exists(dir / "videos/clip.m4a")) << shown;
    EXPECT_EQ(markers(), std::vector<std::string>{}) << shown;
}

}  // namespace
