// Windows functions found by name, and the rule that libraries load from the
// system folder only: once the program set it, a library in the current
// folder (where a plain load used to look) is no longer found.
#include "system/system_functions_windows.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "windows_test_support.h"

namespace {

using wintest::ScratchDir;

TEST(SystemFunctions, WhyUnavailableNamesTheFirstMissingFunction) {
    SystemFunction<decltype(::GetCurrentProcessId)> present{L"kernel32.dll", "GetCurrentProcessId"};
    SystemFunction<void()> absent{L"kernel32.dll", "NoSuchFunctionAnywhere"};
    SystemFunction<void()> alsoAbsent{L"no-such-library.dll", "Anything"};
    EXPECT_EQ(whyUnavailable(present), "");
    EXPECT_EQ(present(), GetCurrentProcessId());
    EXPECT_EQ(whyUnavailable(present, absent, alsoAbsent), "系统库 kernel32.dll 里没有函数 NoSuchFunctionAnywhere");
    EXPECT_TRUE(whyUnavailable(alsoAbsent, absent).starts_with("无法加载系统库 "));
}

TEST(SystemFunctions, MadeFromTheFunctionsOwnName) {
    auto made = SYSTEM_FUNCTION(L"kernel32.dll", GetCurrentProcessId);
    EXPECT_STREQ(made.library, L"kernel32.dll");
    EXPECT_STREQ(made.name, "GetCurrentProcessId");
    ASSERT_EQ(whyUnavailable(made), "");
    EXPECT_EQ(made(), GetCurrentProcessId());
}

// This changes how the whole test program loads libraries: it stays the last
// test here.
TEST(SystemFunctions, AfterTheRestrictionALibraryBesideTheCurrentFolderIsNotLoaded) {
    ScratchDir scratch;
    const std::wstring planted = wide(scratch / "sorbelitune-planted.dll");
    ASSERT_TRUE(CopyFileW(wide(wintest::helperProgram("planted/winhttp.dll")).c_str(), planted.c_str(), TRUE));
    wchar_t saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(scratch.path).c_str()));

    HMODULE before = LoadLibraryW(L"sorbelitune-planted.dll");
    EXPECT_NE(before, nullptr) << "a plain load does not look in the current folder here: the test proves nothing";
    if (before) FreeLibrary(before);

    loadLibrariesFromSystemFolderOnly();
    HMODULE after = LoadLibraryW(L"sorbelitune-planted.dll");
    EXPECT_EQ(after, nullptr);
    if (after) FreeLibrary(after);
    // Libraries of the system folder still load by name.
    EXPECT_NE(LoadLibraryW(L"winhttp.dll"), nullptr);
    SetCurrentDirectoryW(saved);
}

}  // namespace
