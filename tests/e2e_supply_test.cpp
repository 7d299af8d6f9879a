// The tool's FFmpeg supply as users meet it: test builds whose download
// sources point to a loopback server, or that carry a small payload, run from
// a scratch folder (their own folder is where FFmpeg is looked for and put)
// with a PATH that holds no FFmpeg, on a pseudo-terminal or on pipes.
#include "ffmpeg_supply/part_pipe.h"
#include "ffmpeg_supply/supply_support.h"

#include "base/formatting.h"
#include "expected_facts.h"
#include "loopback_server.h"
#include "screen_rows.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

using namespace supply;
namespace fsys = std::filesystem;

// perUser: the per-user folder that is searched too.
std::string offer(const std::string& perUser) {
    // Begins with an empty line and ends in a newline, so a test can append prompt() directly and
    // compare offer and question as one piece.
    return "\n转换需要 ffmpeg。两种做法：\n"
           "  1) 现在自动下载（约 100 MB，需要联网）；\n"
           "  2) 自己把 ffmpeg 放到 sorbelitune 同一目录，或者 " +
           perUser + " 目录。\n";
}

// `url` is the first source's archive, also when another source was the last to fail: the test in
// which every source fails passes the first URL here although the error shown comes from the
// second.
std::string helpWithDownload(const std::string& url, const std::string& perUser) {
    return "\n需要 ffmpeg 才能转换，任选一种：\n"
           "  1) 把 ffmpeg 放到 sorbelitune 同一目录（或者 " +
           perUser +
           " 目录），然后重新运行；\n"
           "  2) 下载 " +
           url +
           "，\n"
           "     解压后把 bin/ffmpeg 复制到 sorbelitune 旁边；\n"
           "  3) 用 -ffmpeg <路径> 指定 ffmpeg 的位置。\n";
}

// Differs from helpWithDownload in item 2 only: with an empty source list there is no URL to name,
// so the package manager takes its place.
std::string helpWithoutSources(const std::string& perUser) {
    return "\n需要 ffmpeg 才能转换，任选一种：\n"
           "  1) 把 ffmpeg 放到 sorbelitune 同一目录（或者 " +
           perUser +
           " 目录），然后重新运行；\n"
           "  2) 用系统的软件包管理器安装 ffmpeg（例如 apt install ffmpeg 或 brew install ffmpeg）；\n"
           "  3) 用 -ffmpeg <路径> 指定 ffmpeg 的位置。\n";
}

// Serves twice: as expected output, and as the cue in a PtyReply at which the test presses Enter.
const std::string pausePrompt = "按回车键退出...";
// What a run that found FFmpeg without a word begins with.
const std::string banner = std::string(60, '-') + "\n sorbelitune 1.0.0\n";
// Back to the first column, 60 blanks over the old progress line, and back again, so that the next
// text starts on an emptied row.
const std::string clearLine = "\r" + std::string(60, ' ') + "\r";

// Gives each test a scratch world of its own: the tool in app, its temporary files in tmp, the
// user's home, an empty bin as PATH, the clip in work, and www behind a loopback server. A test
// publishes archives, runs the tool through onPty, onOwnTerminal or onPipes with a source list,
// then checks the output, the folders and the requests the server saw. Sources are written
// "archive|checksum" and parted by a space, in the order they are tried.
class SupplyTest : public ::testing::Test {
protected:
    // The real FFmpeg is needed to make the clip and to do the conversions; a skip here also keeps
    // the test body from running. The server comes last, so the URL helpers, which dereference it,
    // work only once this has finished.
    void SetUp() override {
        if (!fileExists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no ffmpeg";
        // The build that reads its sources from SORBELITUNE_TEST_SOURCES is the default; the
        // payload test installs another one over it.
        install(LOOPBACK_BINARY);
        for (const char* folder : {"bin", "home", "tmp", "www", "work"}) scratch.dir(folder);
        clip = scratch / "work/clip.mp4";
        ASSERT_TRUE(makeClip(clip, 1));
        // The archive's ffmpeg hands the work to the real one.
        publish("ffmpeg-release-essentials.zip",
                {{"ffmpeg-7.1-essentials_build/", ""},
                 {"ffmpeg-7.1-essentials_build/bin/ffmpeg", EMBEDDED_PAYLOAD},
                 {"ffmpeg-7.1-essentials_build/bin/ffprobe", scratch.file("src/ffprobe", "probe")}});
        server.emplace(scratch / "www", scratch / "server.log");
    }

    void install(const std::string& build) {
        // Whatever the build, the copy is called sorbelitune, the name the folder checks expect.
        const std::string tool = scratch.dir("app") + "/sorbelitune";
        fsys::copy_file(build, tool, fsys::copy_options::overwrite_existing);
    }

    void publish(const std::string& name, const std::vector<ZipItem>& items) {
        makeZip(scratch / ("www/" + name), items);
        // The sum is taken from the finished archive, so the zip has to be written first.
        scratch.file("www/" + name + ".sha256", sumLine(scratch / ("www/" + name), name));
    }

    std::string files(const std::string& name) const { return server->http("/files/" + name); }
    // The source that works: archive and checksum file, joined by "|". To put a failing source in
    // front, tests write it, a space, then good().
    std::string good() const {
        return files("ffmpeg-release-essentials.zip") + "|" + files("ffmpeg-release-essentials.zip.sha256");
    }

    // PATH leads only to scratch/bin, so no FFmpeg of the machine is found unless a test puts one
    // there. XDG_DATA_HOME gets no value: by the XDG rules one would take the place of
    // HOME/.local/share, which perUser() relies on.
    std::vector<std::string> environment(const std::string& sources) const {
        std::vector<std::string> env{"PATH=" + (scratch / "bin"),
                                     "HOME=" + (scratch / "home"),
                                     "XDG_DATA_HOME",
                                     "TMPDIR=" + (scratch / "tmp"),
                                     "LC_ALL=C.UTF-8",
                                     "SORBELITUNE_TEST_SOURCES=" + sources};
        env.insert(env.end(), machineSettings.begin(), machineSettings.end());
        return env;
    }

    // Sets env and replies itself, so values a caller put into those two fields of `options` are
    // lost; columns, limits, killWhen and newSession pass through. No -d is given, so the output
    // lands beside the clip as work/clip.m4a.
    RunOutcome onPty(const std::string& sources, std::vector<PtyReply> replies, RunSettings options = {}) {
        options.env = environment(sources);
        options.replies = std::move(replies);
        // The closing pause is wanted only where a test waits for it.
        // The clip's output is there from the run before: replaced unasked.
        std::vector<std::string> args{"-y", clip};
        // The arguments become -no-pause -y clip. With newSession the flag stays away, and the
        // caller has to supply a reply to pausePrompt.
        if (!options.newSession) args.insert(args.begin(), "-no-pause");
        return runProgramOnPty(tool(), args, options);
    }

    // On a terminal of its own: the offer answered with `answer`, the closing
    // pause with Enter.
    RunOutcome onOwnTerminal(const std::string& sources, const std::string& answer) {
        RunSettings options;
        // This is also what makes onPty leave out -no-pause, so that the closing pause really
        // comes.
        options.newSession = true;
        return onPty(sources, {{prompt(), answer}, {pausePrompt, "\n"}}, options);
    }

    // Adds no arguments of its own: -d, -ffmpeg and the clip come from the test. The working
    // folder is work, not the tool's folder, so the tool's own folder has to be found by other
    // means.
    RunOutcome onPipes(const std::string& sources, const std::vector<std::string>& args) {
        RunSettings settings;
        settings.env = environment(sources);
        settings.cwd = scratch / "work";
        return runProgram(tool(), args, settings);
    }

    std::string tool() const { return scratch / "app/sorbelitune"; }
    std::string app() const { return scratch / "app"; }
    // Holds for a tool in app that may write there. Where the per-user folder is offered instead,
    // the test builds its own question, since a reply is tied to the exact text.
    std::string prompt() const { return "现在下载 ffmpeg 到 " + app() + " 吗？[Y/n] "; }
    std::string perUser() const { return scratch / "home/.local/share/sorbelitune"; }
    // The help that names the first source's archive to fetch by hand.
    std::string helpWithFirstSource() const {
        return helpWithDownload(files("ffmpeg-release-essentials.zip"), perUser());
    }

    // Nothing of a download is left but, perhaps, the ffmpeg it put there.
    void expectNothingLeftBehind(bool ffmpegThere) {
        // The names are compared as a whole and in order, hence ffmpeg in front of sorbelitune.
        // Any extra entry, such as an ffmpeg.part, fails the check.
        std::vector<std::string> expected{"sorbelitune"};
        if (ffmpegThere) expected.insert(expected.begin(), "ffmpeg");
        EXPECT_EQ(folderNames(app()), expected);
        EXPECT_EQ(folderNames(scratch / "tmp"), std::vector<std::string>{});
    }

    ScratchDir scratch;
    std::string clip;
    // Declared after `scratch`, so it is destroyed first: the server is gone before the folder it
    // serves from and logs to.
    std::optional<LoopbackServer> server;
};

TEST_F(SupplyTest, OffersTheDownloadFetchesVerifiesUnpacksAndConverts) {
    // A bare Enter takes the capital letter of [Y/n], the download.
    auto r = onPty(good(), {{prompt(), "\n"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.contains("\x1b[93m[提示] 没有找到 ffmpeg。\n")) << r.out;
    EXPECT_TRUE(r.out.contains(offer(perUser()) + prompt())) << r.out;
    // The first positions of three texts give the order: progress, the wiped line, then the
    // success message.
    const auto progress = r.out.find("      下载中 ");
    const auto cleared = r.out.find(clearLine);
    const auto ready = r.out.find("\x1b[92m[OK] ffmpeg 已就绪: " + app() + "/ffmpeg\n\x1b[0m\n");
    ASSERT_NE(progress, std::string::npos) << r.out;
    EXPECT_TRUE(r.out.contains("%  ")) << r.out;
    EXPECT_LT(progress, cleared);
    EXPECT_LT(cleared, ready);
    // Needed besides the comparison above: npos is the largest size_t, so a missing message would
    // pass as "later than cleared".
    EXPECT_NE(ready, std::string::npos) << r.out;
    EXPECT_TRUE(r.out.contains(" ffmpeg : " + app() + "/ffmpeg\n")) << r.out;
    EXPECT_TRUE(r.out.contains("[OK] ")) << r.out;
    EXPECT_TRUE(fileExists(scratch / "work/clip.m4a"));
    // Byte for byte the file that was packed, so unpacking neither cut nor changed it.
    EXPECT_EQ(readFile(app() + "/ffmpeg"), readFile(EMBEDDED_PAYLOAD));
    expectNothingLeftBehind(true);
    // The exact list: one request for the archive, then one for its checksum, with no repeats.
    EXPECT_EQ(server->targets(), (std::vector<std::string>{"/files/ffmpeg-release-essentials.zip",
                                                           "/files/ffmpeg-release-essentials.zip.sha256"}));

    // The next run finds it and says nothing about it.
    auto again = onPipes(good(), {"-d", scratch.dir("again"), clip});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_TRUE(again.out.starts_with(banner)) << again.out;
    EXPECT_TRUE(again.out.contains(" ffmpeg : " + app() + "/ffmpeg\n")) << again.out;
    // Still the two requests of the first run, so the second one fetched nothing.
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(SupplyTest, AFailedSourceIsReportedAndTheNextOneUsed) {
    auto [cert, key] = makeCertificate(scratch);
    // Serves the same www folder over TLS with a certificate made just now, so the archive itself
    // is fine and only the certificate can make this source fail.
    LoopbackServer secure(scratch / "www", scratch / "secure.log", {"--tls", cert, key});
    // Its checksum file matches, so the download and the verification pass and the failure comes
    // only when the archive is searched for ffmpeg.
    publish("no-ffmpeg.zip", {{"bin/ffprobe", scratch.file("src/probe", "probe")}});
    // Has the right form, 64 hex digits and the file name, but not the archive's sum: the
    // comparison has to fail, not the parsing.
    scratch.file("www/lying.sha256", std::string(64, 'a') + "  ffmpeg-release-essentials.zip\n");
    const std::string archive = files("ffmpeg-release-essentials.zip");
    // `error` is the part of the reason that must appear in the notice; the cases run from the
    // request through the checksum to the unpacking.
    struct {
        const char* what;
        std::string source;
        std::string error;
    } cases[] = {
        {"not found", server->http("/status/404") + "|" + files("x.sha256"),
         "HTTP 404: " + server->http("/status/404")},
        {"body breaks off", server->http("/broken/400000/1000") + "|" + files("x.sha256"),
         "Transferred a partial file"},
        {"untrusted certificate", secure.url("https", "/files/ffmpeg-release-essentials.zip") + "|" + files("x"),
         "certificate"},
        {"no checksum file", archive + "|" + files("missing.sha256"),
         "无法下载校验文件: HTTP 404: " + files("missing.sha256")},
        {"wrong checksum", archive + "|" + files("lying.sha256"), "SHA-256 校验失败: 下载的文件与发布的校验值不一致"},
        {"no ffmpeg inside", files("no-ffmpeg.zip") + "|" + files("no-ffmpeg.zip.sha256"), "压缩包里没有找到 ffmpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left an ffmpeg that the tool would find without asking. In the first
        // case there is none, and remove then just returns false.
        fsys::remove(app() + "/ffmpeg");
        auto r = onPty(c.source + " " + good(), {{prompt(), "y\n"}});
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.out;
        const auto notice = r.out.find("下载失败，换下一个源...");
        ASSERT_NE(notice, std::string::npos) << c.what << "\n" << r.out;
        // Cuts out the row from the notice to its newline, so the reason has to stand on that same
        // row and not somewhere later in the output.
        EXPECT_TRUE(r.out.substr(notice, r.out.find('\n', notice) - notice).contains(c.error)) << c.what << "\n"
                                                                                               << r.out;
        EXPECT_TRUE(r.out.contains("[OK] ffmpeg 已就绪: " + app() + "/ffmpeg\n")) << c.what;
        expectNothingLeftBehind(true);
    }
}

TEST_F(SupplyTest, InANarrowTerminalTheProgressLineFitsAndTheNoticeHasItsOwnRow) {
    RunSettings options;
    // The failing source comes first and the good one second, so progress, notice and progress
    // again all pass through a terminal of 40 columns.
    options.columns = 40;
    auto r = onPty(server->http("/broken/400000/1000") + "|" + files("x.sha256") + " " + good(), {{prompt(), "y\n"}},
                   options);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (std::size_t at = r.out.find("\r      下载中"); at != std::string::npos;
         at = r.out.find("\r      下载中", at + 1)) {
        // The text between this "\r" and the next "\r" or "\n". If neither follows, the count
        // wraps to a huge number and substr stops at the end of the output.
        const std::string line = r.out.substr(at + 1, r.out.find_first_of("\r\n", at + 1) - at - 1);
        // Width is counted in columns, not bytes: 下载中 is nine bytes in UTF-8 but six columns wide.
        EXPECT_LT(dispWidth(line), 40) << line;
    }
    const std::vector<std::string> rows = screenRows(r.out, 40);
    const auto notice = std::find_if(rows.begin(), rows.end(),
                                     [](const std::string& row) { return row.starts_with("下载失败，换下一个源..."); });
    // The notice must begin a row of the emulated screen; behind remains of a progress line,
    // starts_with would not match.
    EXPECT_NE(notice, rows.end()) << joinedRows(rows);
    for (const std::string& row : rows) EXPECT_FALSE(row.contains("下载中")) << "left on screen: " << row;
}

TEST_F(SupplyTest, WhenEverySourceFailsItSaysWhyShowsTheHelpAndPauses) {
    // The two sources fail at different steps: the first with its archive request, the second only
    // when its checksum file is missing, after the archive has arrived.
    const std::string first = server->http("/status/500");
    const std::string second = files("ffmpeg-release-essentials.zip");
    auto r = onOwnTerminal(first + "|" + files("a.sha256") + " " + second + "|" + files("missing.sha256"), "\n");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // A failure with another source to come gets the short notice; the last one gets the red
    // failure message below.
    EXPECT_TRUE(r.out.contains("下载失败，换下一个源...HTTP 500: " + first + "\n")) << r.out;
    // One unbroken piece: the wiped progress line, the last source's reason, the help with the
    // first source's URL, and the pause.
    EXPECT_TRUE(r.out.contains(
        clearLine + "\x1b[91m[失败] 下载 ffmpeg 出错: 无法下载校验文件: HTTP 404: " + files("missing.sha256") +
        "\n\x1b[0m" + helpWithDownload(first, perUser()) + "\n" + pausePrompt))
        << r.out;
    EXPECT_FALSE(r.out.contains("[1/1]")) << "no job ran";
    expectNothingLeftBehind(false);
}

TEST_F(SupplyTest, ADeclinedOfferShowsTheHelpAndPausesWithoutARequest) {
    auto r = onOwnTerminal(good(), "n\n");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(r.out.contains(prompt() + helpWithFirstSource() + "\n" + pausePrompt)) << r.out;
    // The answer comes before any traffic: not even the checksum file is asked for.
    EXPECT_TRUE(server->requests().empty());
    expectNothingLeftBehind(false);
}

// The offer lists 1) download now and 2) place ffmpeg yourself, so 1 has to count as yes and 2 as
// no. The refusal runs first because it leaves no ffmpeg behind, and so the second run is asked
// again.
TEST_F(SupplyTest, TheNumbersOfTheOfferAnswerTheQuestion) {
    auto declined = onOwnTerminal(good(), "2\n");
    EXPECT_EQ(declined.exitCode, 1) << declined.out;
    EXPECT_TRUE(declined.out.contains(helpWithFirstSource()));
    EXPECT_TRUE(server->requests().empty());

    auto taken = onPty(good(), {{prompt(), "1\n"}});
    EXPECT_EQ(taken.exitCode, 0) << taken.out;
    EXPECT_TRUE(taken.out.contains("[OK] ffmpeg 已就绪: " + app() + "/ffmpeg\n")) << taken.out;
    EXPECT_TRUE(fileExists(scratch / "work/clip.m4a"));
}

TEST_F(SupplyTest, RunFromAZipsTemporaryFolderItSaysSoAndOffersThePerUserFolder) {
    // Imitates the folder Windows makes when a program is opened inside a zip: Temp1_ and the
    // archive's name, below the temporary folder that TMPDIR names.
    const std::string unzipped = scratch.dir("tmp/Temp1_sorbelitune-1.0.0.zip/sorbelitune-1.0.0");
    const std::string zipTool = unzipped + "/sorbelitune";
    fsys::copy_file(LOOPBACK_BINARY, zipTool);
    const std::string question = "现在下载 ffmpeg 到 " + perUser() + " 吗？[Y/n] ";
    RunSettings options;
    // Environment and replies are set by hand because onPty runs the copy in app, not this one.
    options.env = environment(good());
    options.replies = {{question, "\n"}};
    auto r = runProgramOnPty(zipTool, {"-no-pause", clip}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(
        r.out.contains("\x1b[93m[提示] sorbelitune 是在压缩包里直接打开的，"
                       "所在的临时目录随时会被 Windows 删除；请先把压缩包全部解压，再运行解压出来的 sorbelitune。\n"))
        << r.out;
    EXPECT_TRUE(r.out.contains("  2) 自己把 ffmpeg 放到 " + perUser() +
                               " 目录（sorbelitune 在压缩包的临时目录里）。\n" + question))
        << r.out;
    EXPECT_EQ(readFile(perUser() + "/ffmpeg"), readFile(EMBEDDED_PAYLOAD));
    // Nothing was written beside the tool. expectNothingLeftBehind does not fit here: it wants an
    // empty tmp, and this folder lies in it.
    EXPECT_EQ(folderNames(unzipped), std::vector<std::string>{"sorbelitune"});
    EXPECT_TRUE(fileExists(scratch / "work/clip.m4a"));
}

TEST_F(SupplyTest, AnOwnFolderThatCannotBeWrittenIsNotSuggested) {
    RunSettings settings;
    settings.env = environment(good());
    settings.cwd = scratch / "work";
    if (geteuid() == 0) {
        // Root writes anywhere: nobody runs it, from folders open to all.
        ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
        // The app folder belongs to root here, so this user can run the tool but not write next to
        // it.
        settings.userId = 65534;
        // A trial run: if a folder above the scratch folder shuts this user out, the test cannot
        // tell anything and is skipped.
        if (runProgram(tool(), {"-version"}, settings).exitCode != 0) GTEST_SKIP() << "nobody cannot run the tool";
    } else {
        // Read and enter, but no write: the tool still starts, yet cannot create a file beside
        // itself.
        ASSERT_EQ(chmod(app().c_str(), 0555), 0);
    }
    auto r = runProgram(tool(), {clip}, settings);
    // On a terminal the offer is made, and it names the per-user folder too.
    const std::string question = "现在下载 ffmpeg 到 " + perUser() + " 吗？[Y/n] ";
    // The settings of the piped run are used again with a reply added; "n" keeps the tool from
    // downloading into the per-user folder.
    settings.replies = {{question, "n\n"}};
    auto offered = runProgramOnPty(tool(), {"-no-pause", clip}, settings);
    // Write permission comes back before the checks, as the scratch folder's contents cannot be
    // removed without it.
    chmod(app().c_str(), 0755);
    EXPECT_EQ(r.exitCode, 1);
    const std::string why = "（sorbelitune 所在的目录不能写入）";
    EXPECT_TRUE(offered.out.contains("  2) 自己把 ffmpeg 放到 " + perUser() + " 目录" + why + "。\n" + question))
        << offered.out;
    EXPECT_EQ(offered.exitCode, 1) << offered.out;
    // Off a terminal nothing can be asked: only what the user can do.
    EXPECT_EQ(r.out,
              "[提示] 没有找到 ffmpeg。\n"
              "\n需要 ffmpeg 才能转换，任选一种：\n"
              "  1) 把 ffmpeg 放到 " +
                  perUser() + " 目录" + why +
                  "，然后重新运行；\n"
                  "  2) 下载 " +
                  files("ffmpeg-release-essentials.zip") +
                  "，\n"
                  "     解压后把 bin/ffmpeg 复制到 " +
                  perUser() +
                  " 目录；\n"
                  "  3) 用 -ffmpeg <路径> 指定 ffmpeg 的位置。\n");
}

TEST_F(SupplyTest, WithoutAConsoleNothingIsAskedOrFetched) {
    // The output is compared whole, which also shows that pipes get the notice without the colour
    // codes a terminal gets.
    auto r = onPipes(good(), {clip});
    EXPECT_EQ(r.exitCode, 1);
    // Nothing can be asked: only the list of what the user can do.
    EXPECT_EQ(r.out, "[提示] 没有找到 ffmpeg。\n" + helpWithFirstSource());
    EXPECT_TRUE(server->requests().empty());
    expectNothingLeftBehind(false);
}

TEST_F(SupplyTest, ABuildWithoutSourcesSuggestsThePackageManager) {
    auto piped = onPipes("", {clip});
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.out, "[提示] 没有找到 ffmpeg。\n" + helpWithoutSources(perUser()));

    RunSettings options;
    options.newSession = true;
    // Only the pause has a reply: with no source there is no question to answer.
    auto r = onPty("", {{pausePrompt, "\n"}}, options);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(
        r.out.contains("[提示] 没有找到 ffmpeg。\n\x1b[0m" + helpWithoutSources(perUser()) + "\n" + pausePrompt))
        << r.out;
    EXPECT_FALSE(r.out.contains("[Y/n]"));
    expectNothingLeftBehind(false);
}

TEST_F(SupplyTest, AnExplicitPathAloneDecides) {
    // Blanks in both the folder's and the file's name, so a path split at blanks would not be
    // found.
    const std::string wrapper = scratch.file("tools dir/my ffmpeg", readFile(EMBEDDED_PAYLOAD));
    // Comes before the copy below, which takes the permissions along, so that both files can be
    // run.
    chmod(wrapper.c_str(), 0755);
    fsys::copy_file(wrapper, scratch / "bin/ffmpeg");  // what the search would find
    // Blanks around the path and quotes are stripped; if nothing remains, it counts as not given
    // and the search finds bin/ffmpeg. A folder or a missing path is refused with exit code 1,
    // although the search would have found an FFmpeg.
    struct {
        std::string given;
        int exitCode;
        std::string out;   // empty: a conversion
        std::string used;  // the FFmpeg the conversion ran
    } cases[] = {
        {"  \"" + wrapper + "\"  ", 0, "", wrapper},
        {"   ", 0, "", scratch / "bin/ffmpeg"},
        {"\"\"", 0, "", scratch / "bin/ffmpeg"},
        {scratch / "tools dir", 1, ffmpegFolderRefusal(scratch / "tools dir") + "\n", ""},
        {scratch / "nothing", 1, missingFFmpegRefusal(scratch / "nothing") + "\n", ""},
    };
    for (const auto& c : cases) {
        auto r = onPipes(good(), {"-ffmpeg", c.given, "-d", scratch.dir("out"), clip});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.given << "\n" << r.out;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << c.given;
        } else {
            EXPECT_TRUE(r.out.starts_with(banner)) << c.given << "\n" << r.out;
            EXPECT_TRUE(r.out.contains(" ffmpeg : " + c.used + "\n")) << c.given << "\n" << r.out;
        }
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SupplyTest, AKillWhileUnpackingLeavesNoHalfFFmpeg) {
    // 16 << 20 is 16,777,216 bytes, sixteen times the 1 << 20 passed to drain below, so the kill
    // falls well before the end of the unpacking.
    publish("huge.zip", {{"bin/ffmpeg", "", 16LL << 20}});
    const std::string part = app() + "/ffmpeg.part";
    std::string unpacked;
    {
        // Has to exist before the tool starts, as it takes the place of the part file the tool
        // will write. The block ends its life before a plain file is put at the same path.
        PartPipe pipe(part);
        ASSERT_TRUE(pipe.isOpen());
        RunSettings options;
        options.killWhen = [&] { return pipe.drain(1 << 20); };
        auto r = onPty(files("huge.zip") + "|" + files("huge.zip.sha256"), {{prompt(), "\n"}}, options);
        ASSERT_TRUE(r.killed) << r.out;
        // The final name must not exist yet: a later run would take a half-written file there for
        // a usable FFmpeg.
        EXPECT_FALSE(fileExists(app() + "/ffmpeg"));
        // Copied out because the pipe does not outlive the block.
        unpacked = pipe.received();
    }
    // What the kill left: the part file as the tool made it, runnable, half full.
    fsys::remove(part);
    writeBytes(part, unpacked);
    ASSERT_EQ(chmod(part.c_str(), 0755), 0);

    // The next run finishes the job over the stale part file.
    for (const auto& name : folderNames(scratch / "tmp")) fsys::remove(scratch / ("tmp/" + name));
    // Offered again, so the part file was not mistaken for an FFmpeg. At the end its name must be
    // gone and the real file complete.
    auto again = onPty(good(), {{prompt(), "\n"}});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(readFile(app() + "/ffmpeg"), readFile(EMBEDDED_PAYLOAD));
    expectNothingLeftBehind(true);
}

TEST_F(SupplyTest, AFullDiskEndsInTheFailureWithNothingLeftBehind) {
    publish("big.zip", {{"bin/ffmpeg", "", 8LL << 20}});
    const std::string source = files("big.zip") + "|" + files("big.zip.sha256");
    RunSettings options;
    // A limit of 1 MiB per file against 8 MiB to unpack makes writing fail partway, without
    // filling a disk. The system's words for it are "File too large".
    options.fileSizeLimit = 1 << 20;
    // The same source twice: the first failure shows the notice about the next source, the second
    // the final message, and both have to clean up.
    auto r = onPty(source + " " + source, {{prompt(), "\n"}}, options);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(r.out.contains("下载失败，换下一个源...")) << r.out;
    EXPECT_TRUE(r.out.contains("[失败] 下载 ffmpeg 出错: ")) << r.out;
    EXPECT_TRUE(r.out.contains("File too large")) << r.out;
    expectNothingLeftBehind(false);
}

TEST_F(SupplyTest, TheEmbeddedPayloadIsWrittenOutOnceAndThenFound) {
    // Replaces the build from SetUp. The runs below pass an empty source list, so FFmpeg can only
    // come from the payload.
    install(EMBEDDED_BINARY);
    auto r = onPipes("", {"-d", scratch.dir("out"), clip});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("[OK] 已释放内置 ffmpeg: " + app() + "/ffmpeg-embedded\n\n")) << r.out;
    EXPECT_TRUE(fileExists(scratch / "out/clip.m4a"));
    EXPECT_EQ(readFile(app() + "/ffmpeg-embedded"), readFile(EMBEDDED_PAYLOAD));
    // The payload has a name of its own, ffmpeg-embedded, and no part file stays beside it.
    EXPECT_EQ(folderNames(app()), (std::vector<std::string>{"ffmpeg-embedded", "sorbelitune"}));

    auto again = onPipes("", {"-d", scratch.dir("again"), clip});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    // Begins with the banner, not with the message about writing the payload out: the file from
    // the first run was used.
    EXPECT_TRUE(again.out.starts_with(banner)) << again.out;
}

}  // namespace
