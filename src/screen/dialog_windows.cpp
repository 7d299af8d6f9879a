// The system's file-open dialog (GetOpenFileNameW) with multiple selection,
// owned by the console window. Its functions, and the COM set-up it needs,
// are looked up by name at their first call.
#include <windows.h>
#include <commdlg.h>

#include <cstddef>

#include "base/formatting.h"
#include "base/text.h"
#include "screen/console.h"
#include "screen/dialog.h"
#include "system/system_functions_windows.h"

namespace {

// OPENFILENAMEW in its 64-bit layout.
struct OpenFileNameW {
    std::uint32_t lStructSize;
    void* hwndOwner;
    void* hInstance;
    const char16_t* lpstrFilter;
    char16_t* lpstrCustomFilter;
    std::uint32_t nMaxCustFilter;
    std::uint32_t nFilterIndex;
    char16_t* lpstrFile;
    std::uint32_t nMaxFile;
    char16_t* lpstrFileTitle;
    std::uint32_t nMaxFileTitle;
    const char16_t* lpstrInitialDir;
    const char16_t* lpstrTitle;
    std::uint32_t flags;
    std::uint16_t nFileOffset;
    std::uint16_t nFileExtension;
    const char16_t* lpstrDefExt;
    std::intptr_t lCustData;
    void* lpfnHook;
    const char16_t* lpTemplateName;
    void* pvReserved;
    std::uint32_t dwReserved;
    std::uint32_t flagsEx;
};

// The offsets depend on the compiler's padding: 4 bytes follow lStructSize, so hwndOwner starts at
// 8. A field of another size or in another order stops the build here instead of making the system
// read the wrong member.
static_assert(sizeof(OpenFileNameW) == 152);
static_assert(offsetof(OpenFileNameW, hwndOwner) == 8);
static_assert(offsetof(OpenFileNameW, lpstrFilter) == 24);
static_assert(offsetof(OpenFileNameW, nMaxCustFilter) == 40);
static_assert(offsetof(OpenFileNameW, nFilterIndex) == 44);
static_assert(offsetof(OpenFileNameW, lpstrFile) == 48);
static_assert(offsetof(OpenFileNameW, nMaxFile) == 56);
static_assert(offsetof(OpenFileNameW, lpstrFileTitle) == 64);
static_assert(offsetof(OpenFileNameW, lpstrTitle) == 88);
static_assert(offsetof(OpenFileNameW, flags) == 96);
static_assert(offsetof(OpenFileNameW, nFileOffset) == 100);
static_assert(offsetof(OpenFileNameW, lpstrDefExt) == 104);
static_assert(offsetof(OpenFileNameW, lpfnHook) == 120);
static_assert(offsetof(OpenFileNameW, dwReserved) == 144);
static_assert(offsetof(OpenFileNameW, flagsEx) == 148);
// The same record as the system's own declaration.
static_assert(sizeof(OpenFileNameW) == sizeof(OPENFILENAMEW));
static_assert(offsetof(OpenFileNameW, lpstrFile) == offsetof(OPENFILENAMEW, lpstrFile));
static_assert(offsetof(OpenFileNameW, flags) == offsetof(OPENFILENAMEW, Flags));
static_assert(offsetof(OpenFileNameW, flagsEx) == offsetof(OPENFILENAMEW, FlagsEx));

// OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT
// | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT
constexpr std::uint32_t dialogFlags = 0x00081A0A;
// OFN_EXPLORER also decides the form of a multiple choice: names ended by 0 units, which
// parseFileDialogBuffer splits. The old-style dialog separates them with spaces.
static_assert(dialogFlags == (OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT |
                              OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT));
// Room for a few thousand long names.
constexpr std::size_t firstResultUnits = 0x100000;
constexpr DWORD apartmentThreaded = 2;  // COINIT_APARTMENTTHREADED

using GetOpenFileNameType = BOOL WINAPI(OpenFileNameW*);

auto coInitializeEx = SYSTEM_FUNCTION(L"ole32.dll", CoInitializeEx);
auto getConsoleWindow = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleWindow);
// Its type is written out because it takes the OpenFileNameW declared above, not the system's
// OPENFILENAMEW; the assertions on the layout are what make the two interchangeable.
SystemFunction<GetOpenFileNameType> getOpenFileNameW{L"comdlg32.dll", "GetOpenFileNameW"};
auto commDlgExtendedError = SYSTEM_FUNCTION(L"comdlg32.dll", CommDlgExtendedError);

// The filter is a list of pairs, a name and then its patterns, each ended by a 0, with one more 0
// to close the list. For ".mov" and ".mp4" the first pair is videoFilterName and "*.mov;*.mp4",
// the second allFilesName and "*.*".
std::u16string filterText(std::span<const std::string_view> extensions) {
    const std::string patterns = filterPatterns(extensions, ';');
    std::string text;
    for (std::string_view part : {videoFilterName, std::string_view(patterns), allFilesName, allFilesPattern}) {
        text += part;
        // A std::string holds zeros like other characters, so the separators count in its length
        // and reach toUTF16 with the rest.
        text += '\0';
    }
    text += '\0';
    return toUTF16(text);
}

std::string unavailable(const std::string& why) { return "无法打开文件选择框: " + why; }

}  // namespace

// Windows always has its own dialog.
std::optional<std::string> dialogUnavailable() { return std::nullopt; }

// Shows the dialog at most twice. A choice returns its paths, a cancel an empty list, and the rest
// a DialogFailure made from a text, whose couldNotOpen stays false.
std::expected<std::vector<std::string>, DialogFailure> pickVideoFiles(std::span<const std::string_view> extensions) {
    // A missing COM set-up shows only as a failure of the dialog.
    if (auto initialize = coInitializeEx.get()) initialize(nullptr, apartmentThreaded);
    auto show = getOpenFileNameW.get();
    if (!show) return std::unexpected(unavailable(getOpenFileNameW.why));
    // Looked up before the dialog is shown: a cancel and a failure both make it return 0, and only
    // this function tells them apart.
    auto extendedError = commDlgExtendedError.get();
    if (!extendedError) return std::unexpected(unavailable(commDlgExtendedError.why));

    std::u16string filter = filterText(extensions);
    std::u16string title = toUTF16(dialogTitle);
    title += u'\0';
    auto consoleWindow = getConsoleWindow.get();

    std::size_t units = firstResultUnits;
    for (bool again = false;; again = true) {
        // Made afresh each round, because the dialog reads the text in it as the initial file
        // name: zeros mean none, while the size left by a failed round would be taken for a name.
        std::u16string buffer(units, u'\0');
        OpenFileNameW dialog{};
        dialog.lStructSize = sizeof dialog;
        // With an owner the dialog is modal to the console window; without a console window the
        // owner is null and the dialog stands alone.
        dialog.hwndOwner = consoleWindow ? consoleWindow() : nullptr;
        dialog.lpstrFilter = filter.c_str();
        // Counted from 1, so this selects the first pair of filterText, the video files.
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = buffer.data();
        // In UTF-16 units, not bytes: the first round offers 0x100000 = 1048576 units, which take
        // 2 MiB.
        dialog.nMaxFile = static_cast<std::uint32_t>(units);
        dialog.lpstrTitle = title.c_str();
        dialog.flags = dialogFlags;

        // The whole buffer is handed over, zeros after the list included, since the parser stops
        // at the empty text.
        if (show(&dialog)) return parseFileDialogBuffer(buffer);
        // Asked right after the failed call, before another common dialog could replace the code.
        DWORD code = extendedError();
        if (code == 0) return std::vector<std::string>{};
        if (code != bufferTooSmallError) {
            return std::unexpected(formatText("文件选择框返回错误 0x%X", static_cast<unsigned>(code)));
        }
        // The choice is lost with the dialog: the user picks again, once.
        auto larger = largerDialogBuffer(code, buffer);
        // again is true from the second round on, so a choice that does not fit then ends with
        // this text instead of a third dialog.
        if (!larger || again) return std::unexpected(std::string(tooManyFilesText));
        sayColor(colorYellow, "[提示] 选中的文件太多，放不下，请再选一次。");
        units = *larger;
    }
}
