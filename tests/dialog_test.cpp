#include "screen/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "batch/folder_inputs.h"

namespace {

// Texts each followed by a unit 0, as the dialog leaves them in its buffer.
std::u16string buffer(const std::vector<std::string>& texts, std::size_t size = 64) {
    std::u16string units;
    for (const auto& t : texts) {
        units += toUTF16(t);
        units += u'\0';
    }
    if (units.size() < size) units.resize(size, u'\0');
    return units;
}

TEST(FileDialogBuffer, SingleAndMultipleSelections) {
    struct Selection {
        const char* name;
        std::vector<std::string> texts;
        std::vector<std::string> paths;
    } cases[] = {
        {"one file", {"C:\\v\\a.mov"}, {"C:\\v\\a.mov"}},
        {"a folder and two names", {"C:\\v", "a.mov", "b.mp4"}, {"C:\\v\\a.mov", "C:\\v\\b.mp4"}},
        {"a drive root", {"C:\\", "a.mov", "b.mov"}, {"C:\\a.mov", "C:\\b.mov"}},
        {"Chinese names", {"C:\\视频\\新建", "我的 视频.mp4"}, {"C:\\视频\\新建\\我的 视频.mp4"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseFileDialogBuffer(buffer(c.texts)), c.paths);
    }
}

TEST(FileDialogBuffer, UnterminatedRestIsDroppedAndSurrogatesDecoded) {
    std::u16string units = u"C:\\v";
    units += u'\0';
    units += u"\U0001D11E.mov";
    units += u'\0';
    units += u"cut-off";  // the buffer ends without a closing 0
    EXPECT_EQ(parseFileDialogBuffer(units), std::vector<std::string>{"C:\\v\\\U0001D11E.mov"});

    std::u16string lone = u"C:\\a";
    lone += char16_t(0xD800);
    lone += u'\0';
    lone += u'\0';
    EXPECT_EQ(parseFileDialogBuffer(lone), std::vector<std::string>{"C:\\a\uFFFD"});
}

TEST(FileDialogFilter, PatternsOfTheExtensionsTheCallerOffers) {
    // The videos' filter, as Windows and zenity have always been given it.
    EXPECT_EQ(filterPatterns(videoExtensions, ';'),
              "*.mov;*.mp4;*.mkv;*.avi;*.wmv;*.flv;*.webm;*.m4v;*.3gp;*.ts;*.mpg;*.mpeg;*.mts;*.m2ts;*.rmvb");
    const std::string_view two[] = {".a", ".b"};
    EXPECT_EQ(filterPatterns(two, ' '), "*.a *.b");
    EXPECT_EQ(filterPatterns({}, ';'), "");
}

TEST(FileDialogBuffer, TooSmallBufferIsEnlargedOnlyToTheSizeWindowsAsksFor) {
    std::u16string small(100, u'x');
    small[0] = char16_t(5000);
    EXPECT_EQ(largerDialogBuffer(0x3003, small), std::optional<std::size_t>(5000));
    // The size did not fit into two bytes, or is no larger than the buffer:
    // showing the dialog again would fail the same way.
    std::u16string big(70000, u'x');
    big[0] = char16_t(4464);  // 70000 cut to 16 bits
    EXPECT_EQ(largerDialogBuffer(0x3003, big), std::nullopt);
    small[0] = char16_t(100);
    EXPECT_EQ(largerDialogBuffer(0x3003, small), std::nullopt);
    small[0] = char16_t(5000);
    EXPECT_EQ(largerDialogBuffer(0x3002, small), std::nullopt);
    EXPECT_EQ(largerDialogBuffer(0x3003, u""), std::nullopt);
}

}  // namespace
