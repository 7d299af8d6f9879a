// The console writer on a real Windows console: the test makes a console of
// its own and reads back what reached the screen buffer, unit by unit.
#include "screen/console.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "screen/console_platform.h"
#include "system/system_functions_windows.h"

namespace {

class WindowsConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // A process can be attached to one console only, so the inherited one has to go before
        // AllocConsole can succeed.
        FreeConsole();
        if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
        // Fetched after AllocConsole, which sets up new standard handles; one taken earlier would
        // not lead to the new console.
        screen = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode;
        // Wine makes a usable console only with a display (Xvfb in the test script).
        if (!GetConsoleMode(screen, &mode)) GTEST_SKIP() << "the new console is not usable (no display?)";
        // The user's own colours, as after "color 1F", and title.
        SetConsoleTextAttribute(screen, userColours);
        SetConsoleTitleW(L"user title");
        saved = stdConsole;
        // Colours and title are set before this call, so the tool's code meets a console that
        // already has the user's state, and giving it back can be checked.
        stdConsole = standardOutputConsole();
    }
    void TearDown() override {
        stdConsole = saved;
        FreeConsole();
    }

    COORD cursor() {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(screen, &info);
        return info.dwCursorPosition;
    }
    WORD attribute() {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(screen, &info);
        return info.wAttributes;
    }
    // Reads count cells from the screen buffer, starting at the given place. The result is cut to
    // what was really read, so a short read shows as a short string.
    std::u16string unitsAt(COORD at, DWORD count) {
        std::wstring units(count, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, units.data(), count, at, &read);
        return std::u16string(units.begin(), units.begin() + read);
    }
    std::vector<WORD> attributesAt(COORD at, DWORD count) {
        std::vector<WORD> attributes(count);
        DWORD read = 0;
        ReadConsoleOutputAttribute(screen, attributes.data(), count, at, &read);
        attributes.resize(read);
        return attributes;
    }

    static constexpr WORD userColours = 0x1F;
    HANDLE screen = nullptr;
    Console saved;
};

TEST_F(WindowsConsole, IsAConsoleAndTheProcessIsAlone) {
    EXPECT_TRUE(stdConsole.isTerminal());
    EXPECT_NE(stdConsole.h, 0);
    // A console window closes with its last process. The test is the only process on this one, so
    // a pause at the end is wanted.
    EXPECT_TRUE(stdConsole.alone());
    EXPECT_TRUE(stdConsole.pauseWanted());
}

TEST_F(WindowsConsole, TextArrivesAsUtf16Units) {
    COORD start = cursor();
    stdConsole.print("a𝄞中\xff");
    // Five units: one for a, a surrogate pair for U+1D11E, one for U+4E2D, and U+FFFD for the byte
    // 0xFF, which is never valid in UTF-8.
    EXPECT_EQ(unitsAt(start, 5), u"a\xD834\xDD1E\x4E2D\xFFFD");

    start = cursor();
    stdConsole.print(std::string("x\0y", 3));  // the whole text, the NUL included
    std::u16string written = unitsAt(start, 3);
    // Only the outer two units are compared. That y stands in the third cell shows that the text
    // went on past the NUL.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], u'x');
    EXPECT_EQ(written[2], u'y');
}

TEST_F(WindowsConsole, ColoursSelectWholeAttributes) {
    // The attribute is replaced as a whole: red on 0x1F gives 0x0C, not 0x1C, so the blue
    // background goes too. The codes 7 and -1, which are no colour of the tool, act like a reset.
    const std::pair<int, WORD> table[] = {{colorRed, 0x0C},          {colorGreen, 0x0A}, {colorYellow, 0x0E},
                                          {colorReset, userColours}, {7, userColours},   {-1, userColours}};
    for (auto [code, expected] : table) {
        // Another colour is set first, so a setColor(code) that did nothing would be caught.
        // Yellow itself is preceded by red for the same reason.
        stdConsole.setColor(colorYellow == code ? colorRed : colorYellow);
        stdConsole.setColor(code);
        EXPECT_EQ(attribute(), expected) << code;
    }
}

TEST_F(WindowsConsole, SayColorPaintsTheLineThenResets) {
    stdConsole.print("\n");
    COORD start = cursor();
    sayColor(colorRed, "错误: %s", "x");
    EXPECT_EQ(unitsAt(start, 5), u"错误: x");
    EXPECT_EQ(attributesAt(start, 3), (std::vector<WORD>{0x0C, 0x0C, 0x0C}));
    EXPECT_EQ(attribute(), userColours);  // the colours the console had, not grey on black
}

TEST_F(WindowsConsole, RestoreGivesBackColoursAndTitle) {
    stdConsole.title("sorbelitune");
    stdConsole.setColor(colorYellow);  // as when a stop cuts a line short
    restoreConsole();
    EXPECT_EQ(attribute(), userColours);
    wchar_t title[64] = {};
    GetConsoleTitleW(title, 64);
    EXPECT_EQ(std::wstring(title), L"user title");
}

TEST_F(WindowsConsole, TitleEndsAtANul) {
    const char title8[] = "视频转 M4A\0rest";
    // The size minus 1 drops only the closing NUL. Passing the array directly would cut the string
    // at the inner NUL, before title() ever saw it.
    stdConsole.title(std::string(title8, sizeof title8 - 1));
    wchar_t title[64] = {};
    GetConsoleTitleW(title, 64);
    EXPECT_EQ(std::wstring(title), L"视频转 M4A");
}

TEST_F(WindowsConsole, TypedChineseArrivesAsUtf8) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::vector<INPUT_RECORD> keys;
    // The typed line ends in a space and Enter; readLine() gives back neither.
    for (wchar_t c : std::wstring(L"是 \r")) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.uChar.UnicodeChar = c;
        // Only Enter has a key code. The other characters come as a Unicode character alone.
        record.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        keys.push_back(record);
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written));
    LineReader reader{0, {}, false};
    EXPECT_EQ(readLine(reader), "是");
}

TEST(SystemFunctions, MissingOnesAreNamedNotFatal) {
    std::string why;
    EXPECT_EQ(findSystemFunction(L"kernel32.dll", "NoSuchFunctionAnywhere", why), nullptr);
    EXPECT_EQ(why, "系统库 kernel32.dll 里没有函数 NoSuchFunctionAnywhere");
    // why still holds the first message here; the check that follows shows that a new failure
    // replaces it and does not add to it.
    EXPECT_EQ(findSystemFunction(L"no-such-library.dll", "Anything", why), nullptr);
    EXPECT_TRUE(why.starts_with("无法加载系统库 ")) << why;
    EXPECT_NE(why.find("no-such-library.dll"), std::string::npos) << why;

    SystemFunction<decltype(::GetConsoleProcessList)> found{L"kernel32.dll", "GetConsoleProcessList"};
    ASSERT_NE(found.get(), nullptr);
    // Compared with the address Windows itself gives, so a wrong but non-null pointer fails as
    // well.
    EXPECT_EQ(reinterpret_cast<void*>(found.get()),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetConsoleProcessList")));
    EXPECT_TRUE(found.why.empty());
}

}  // namespace
