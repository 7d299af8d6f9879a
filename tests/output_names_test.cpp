/*
 * Checks how each input gets an output name that destroys no source and no other job's result.
 * FakeFiles supplies identities in place of a disk, and outputNames asks it about candidate names,
 * moving on to _2, _3 and so on when one is taken by path key, by identity or by a folder. The
 * remaining tests cover the parts around this: targetFormOf, which decides whether the last
 * argument is an output, the extensions of other audio formats, the comparison key for paths, and
 * the placing of the number.
 */
#include "convert/output_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A file system of names and identities that counts every look-up.
struct FakeFiles {
    std::map<std::string, FileIdentity> files;
    std::set<std::string> folders;
    // Mutable because lookup() is const, yet the function it returns has to count.
    mutable std::map<std::string, int> lookups;

    // The returned function points back to this object instead of copying it, so the object must
    // outlive it. Names are matched exactly, case included; ignoring case is left to the code
    // under test.
    IdentityLookup lookup() const {
        return [this](const std::string& path) -> ExistingName {
            ++lookups[path];
            // All folders share one identity; the flag set to true is what marks them as folders.
            if (folders.contains(path)) return {FileIdentity{9, 9}, true};
            auto found = files.find(path);
            // An empty answer means that nothing of that name exists.
            if (found == files.end()) return {};
            return {found->second, false};
        };
    }
    // Reads the identity directly, without lookup(), so building the inputs does not disturb the
    // counts.
    SourceFile input(const std::string& path) const {
        auto found = files.find(path);
        return {path, found == files.end() ? std::nullopt : std::optional<FileIdentity>(found->second)};
    }
};

// No refusal and no fixed output: each input derives its own name. The count of 0 does not limit
// anything in outputNames, as the ten inputs below still get ten names.
const TargetForm everyEntry{false, std::nullopt, 0};

TEST(OutputNames, EachCandidateIsLookedUpOnce) {
    FakeFiles fs;
    std::vector<SourceFile> inputs;
    // Ten inputs that all derive one name: the last one tries _2 to _10.
    for (int i = 0; i < 10; ++i) {
        // The digit is the extension here, so clip.0 to clip.9 all lead to clip.m4a.
        std::string name = "/v/clip." + std::to_string(i);
        // Different identities, so that these inputs clash by name alone.
        fs.files[name] = {1, static_cast<std::uint64_t>(i + 1)};
        inputs.push_back(fs.input(name));
    }
    std::vector<std::string> outputs = outputNames(inputs, everyEntry, "", "/v", fs.lookup());
    ASSERT_EQ(outputs.size(), 10u);
    EXPECT_EQ(outputs[0], "/v/clip.m4a");
    // The input at index i gets the number i + 1, since the first one has no number: index 1 gives
    // clip_2, index 9 gives clip_10.
    for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(outputs[i], "/v/clip_" + std::to_string(i + 1) + ".m4a");
    // Every name was examined once by the job that took it and once by
    // each later job that found it taken.
    EXPECT_EQ(fs.lookups["/v/clip.m4a"], 10);
    EXPECT_EQ(fs.lookups["/v/clip_10.m4a"], 1);
    // Ten is the count of the most wanted name, clip.m4a. A higher count anywhere means that some
    // job asked twice for one name.
    for (const auto& [path, count] : fs.lookups) EXPECT_LE(count, 10) << path;
}

TEST(OutputNames, ClashesByKeyOrByIdentity) {
    FakeFiles fs;
    fs.files = {
        {"/v/a.mov", {1, 1}}, {"/v/b.mov", {1, 2}}, {"/v/b.m4a", {1, 1}},  // another name of a.mov
        {"/v/c.mov", {1, 3}}, {"/v/d.mov", {1, 4}},
    };
    std::vector<SourceFile> inputs = {fs.input("/v/a.mov"), fs.input("/v/b.mov"), fs.input("/v/c.mov"),
                                      fs.input("/v/d.mov")};
    // b.m4a is the file a.mov: converting b.mov into it would destroy a source.
    EXPECT_EQ(outputNames(inputs, everyEntry, "", "/v", fs.lookup()),
              (std::vector<std::string>{"/v/a.m4a", "/v/b_2.m4a", "/v/c.m4a", "/v/d.m4a"}));
    // Two names of one existing file: the second job must not replace the
    // first one's result.
    std::vector<SourceFile> two = {fs.input("/v/c.mov"), fs.input("/v/d.mov")};
    // An existing file that is neither a source nor the target of another job does not block its
    // name, so d.mov still gets d.m4a.
    fs.files["/v/d.m4a"] = {2, 7};
    EXPECT_EQ(outputNames(two, everyEntry, "", "/v", fs.lookup()), (std::vector<std::string>{"/v/c.m4a", "/v/d.m4a"}));
    // Now c.m4a and d.m4a are one file. The job for c.mov takes it first, and the one for d.mov
    // finds that identity taken and moves on to d_2.
    fs.files["/v/c.m4a"] = {2, 7};
    EXPECT_EQ(outputNames(two, everyEntry, "", "/v", fs.lookup()),
              (std::vector<std::string>{"/v/c.m4a", "/v/d_2.m4a"}));
}

TEST(OutputNames, TheOwnInputGetsConvertedOnce) {
    FakeFiles fs;
    fs.files = {{"/v/a.m4a", {1, 1}}, {"/v/A_converted.m4a", {1, 2}}, {"/v/x.mp4", {1, 3}}};
    std::vector<SourceFile> inputs = {fs.input("/v/a.m4a"), fs.input("/v/A_converted.m4a")};
    // Converting a.m4a to its own name would overwrite it, so "_converted" is added. That gives
    // a_converted.m4a, which differs from the second input only in case and counts as taken, hence
    // _2. The fake files know no such lower-case name, so only the path key can catch this.
    EXPECT_EQ(outputNames(inputs, everyEntry, "", "/v", fs.lookup()),
              (std::vector<std::string>{"/v/a_converted_2.m4a", "/v/A_converted_converted.m4a"}));
    // The relative x.MP4 is resolved against the current folder /v and then matches the input
    // /v/x.mp4. The result keeps the text as it was given, relative and with its upper-case
    // extension.
    const TargetForm fixed{false, std::string("x.MP4"), 1};
    EXPECT_EQ(outputNames({fs.input("/v/x.mp4")}, fixed, "", "/v", fs.lookup()),
              std::vector<std::string>{"x_converted.MP4"});
}

TEST(OutputNames, FoldersBelowTheInputAndFoldersInTheWay) {
    FakeFiles fs;
    fs.folders = {"/v/clip.m4a", "/v/clip_2.m4a", "/out/S1/e1.m4a", "/v/t.m4a"};
    // Makes an input found inside a folder argument; below holds its path relative to that folder.
    // Inputs made with fs.input alone leave it at its default, as for files named directly.
    auto below = [&](const std::string& path, const std::string& relative) {
        SourceFile input = fs.input(path);
        input.below = relative;
        return input;
    };
    const TargetForm namedTarget{false, std::string("/v/t.m4a"), 1};
    struct NameCase {
        std::string name;
        std::vector<SourceFile> inputs;
        TargetForm form;
        std::string outdir;
        std::vector<std::string> expected;
    };
    // In the third row S1/e1.m4a is a folder, so that input moves on to e1_2. The e1 from S2 and
    // the one from /x need no number, because their target folders differ.
    const std::vector<NameCase> cases = {
        // A folder of that name is taken like a file of the batch.
        {"folder in the way", {fs.input("/v/clip.mov")}, everyEntry, "", {"/v/clip_3.m4a"}},
        {"named target is a folder", {fs.input("/v/a.mov")}, namedTarget, "", {"/v/t_2.m4a"}},
        // -d keeps the folders below a folder input; files named directly go into it.
        {"below the folder input",
         {below("/show/S1/e1.mp4", "S1/e1.mp4"), below("/show/S2/e1.mp4", "S2/e1.mp4"), fs.input("/x/e1.mp4"),
          below("/show/e2.mp4", "e2.mp4")},
         everyEntry,
         "/out",
         {"/out/S1/e1_2.m4a", "/out/S2/e1.m4a", "/out/e1.m4a", "/out/e2.m4a"}},
        // Without -d each output stays beside its input.
        {"beside the input", {below("/show/S2/e1.mp4", "S2/e1.mp4")}, everyEntry, "", {"/show/S2/e1.m4a"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outputNames(c.inputs, c.form, c.outdir, "/v", fs.lookup()), c.expected);
    }
}

TEST(TargetForm, OutputOptionAndTheTwoArgumentForm) {
    struct FormCase {
        std::vector<std::string> entries;
        std::string output, outdir;
        bool fromDialog;
        TargetForm expected;
    };
    // With -o there must be exactly one entry; none or two are refused. Without it, the second of
    // two entries is the output if it ends in .m4a, in any case and with blanks around it, and the
    // text is kept with those blanks. Then inputCount is 1, as the last entry is no input. Entries
    // from the dialog, a given -d, a first entry that is .m4a itself, or a third entry make all of
    // them inputs.
    const std::vector<FormCase> cases = {
        {{"a.mov"}, "x.m4a", "", false, {false, "x.m4a", 1}},
        {{"a.mov", "b.mov"}, "x.m4a", "", false, {true, std::nullopt, 0}},
        {{}, "x.m4a", "", false, {true, std::nullopt, 0}},
        {{"a.mov", " b.M4A "}, "", "", false, {false, " b.M4A ", 1}},
        {{"a.mov", "b.m4a"}, "", "", true, {false, std::nullopt, 2}},
        {{"a.mov", "b.m4a"}, "", "out", false, {false, std::nullopt, 2}},
        {{"a.m4a", "b.m4a"}, "", "", false, {false, std::nullopt, 2}},
        {{"a.mov", "b.m4a", "c.mov"}, "", "", false, {false, std::nullopt, 3}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries) + (c.fromDialog ? " from the dialog" : ""));
        TargetForm got = targetFormOf(c.entries, c.output, c.outdir, c.fromDialog);
        EXPECT_EQ(got.refused, c.expected.refused);
        EXPECT_EQ(got.fixedOutput, c.expected.fixedOutput);
        EXPECT_EQ(got.inputCount, c.expected.inputCount);
    }
}

TEST(OtherAudioExtension, NamesOfOtherAudioFormats) {
    struct FormatCase {
        PathStyle style;
        std::string path;
        std::optional<std::string> format;
    };
    // The extension comes back with its dot and in the case it was typed, while blanks around the
    // path are ignored. Only the end of the last path part counts: "a.mp3/out" and "a.mp3.m4a"
    // give nothing. The style decides whether a backslash separates folders.
    const std::vector<FormatCase> cases = {
        {PathStyle::posix, "out.mp3", ".mp3"},
        {PathStyle::posix, " /music/Out.MP3 ", ".MP3"},
        {PathStyle::windows, "C:\\v\\a.Flac", ".Flac"},
        {PathStyle::posix, "a.aiff", ".aiff"},
        {PathStyle::posix, "a.aif", ".aif"},
        {PathStyle::posix, "a.opus", ".opus"},
        {PathStyle::posix, "a.oga", ".oga"},
        {PathStyle::posix, "a.wav", ".wav"},
        {PathStyle::posix, "a.wma", ".wma"},
        {PathStyle::posix, "a.ac3", ".ac3"},
        {PathStyle::posix, "a.amr", ".amr"},
        {PathStyle::posix, "a.ape", ".ape"},
        {PathStyle::posix, "a.ogg", ".ogg"},
        {PathStyle::posix, "a.aac", ".aac"},
        {PathStyle::posix, "a.m4a", std::nullopt},
        {PathStyle::posix, "a.mp4", std::nullopt},
        {PathStyle::posix, "a", std::nullopt},
        {PathStyle::posix, "a.mp3/out", std::nullopt},
        {PathStyle::windows, "a.mp3\\out", std::nullopt},
        {PathStyle::posix, "a.mp3.m4a", std::nullopt},
        {PathStyle::posix, "a.mp", std::nullopt},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(otherAudioExtension(c.path, c.style), c.format) << "[" << c.path << "]";
}

TEST(PathKey, SpellingsOfOnePath) {
    // The relative path is completed with its current folder, "." and ".." are resolved and case
    // is ignored, so both become the same key. The "/w" has no effect on a path that is already
    // absolute.
    EXPECT_EQ(pathKey("a.mov", "/v"), pathKey("/v/./x/../A.MOV", "/w"));
    // Case is ignored beyond ASCII as well.
    EXPECT_EQ(pathKey("Ä.mov", "/v"), pathKey("ä.mov", "/v"));
    EXPECT_NE(pathKey("a.mov", "/v"), pathKey("a.mov", "/w"));
    // Without a current folder a relative path keeps its text, and never
    // equals an absolute one.
    EXPECT_EQ(pathKey("x/A.mov", ""), pathKey("x/a.MOV", ""));
    // Only case is evened out in this situation; the "./" stays and makes the keys differ.
    EXPECT_NE(pathKey("x/./a.mov", ""), pathKey("x/a.mov", ""));
    EXPECT_NE(pathKey("/x", ""), pathKey("t/x", ""));
}

TEST(NumberSuffix, BeforeTheExtension) {
    EXPECT_EQ(withNumberSuffix("/v/clip.m4a", 2, PathStyle::posix), "/v/clip_2.m4a");
    // The dot in the folder name is not taken for the start of an extension, so the number goes to
    // the very end. The next line checks the same with Windows separators.
    EXPECT_EQ(withNumberSuffix("/v.d/clip", 12, PathStyle::posix), "/v.d/clip_12");
    EXPECT_EQ(withNumberSuffix("C:\\v.d\\clip", 3, PathStyle::windows), "C:\\v.d\\clip_3");
}

}  // namespace
