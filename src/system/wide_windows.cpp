/*
 * Converts texts and paths between UTF-8 and UTF-16 for Windows calls, and turns error codes into
 * readable messages. A path is widened, measured in its absolute form and given a long prefix only
 * when it needs one. An error message is fetched from the system, trimmed, has its inserts filled
 * or removed, and is then put behind the operation's name by failure().
 */
#include "system/wide_windows.h"

#include <windows.h>

#include <vector>

#include "base/text.h"

namespace {

// Paths from this length on get the long form: CreateDirectoryW stops 12
// short of MAX_PATH (room for an 8.3 name).
constexpr std::size_t shortPathLimit = MAX_PATH - 12;

constexpr std::wstring_view longPrefix = L"\\\\?\\";
constexpr std::wstring_view longUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view devicePrefix = L"\\\\.\\";

std::wstring fullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        // n is now the length needed with its terminating zero, so the next call has room unless
        // the path has grown meanwhile.
        buffer.resize(n);
    }
}

}  // namespace

std::wstring wide(std::string_view text) {
    std::u16string units = toUTF16(text);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
    std::u16string units(text.begin(), text.end());
    return fromUTF16(units);
}

std::wstring systemPath(std::string_view path) {
    std::wstring given = wide(path);
    // These forms are passed on untouched, since another prefix in front would spoil them.
    if (given.starts_with(longPrefix) || given.starts_with(devicePrefix)) return given;
    std::wstring full = fullPath(given);
    // The absolute length decides, because a short relative path can lie in a deep folder. With
    // MAX_PATH at 260 the limit is 248: 247 units return the path as given, 248 get the prefix.
    if (full.size() < shortPathLimit) return given;
    // A share's two leading backslashes are replaced, not kept: \\server\share\a becomes
    // \\?\UNC\server\share\a.
    if (full.starts_with(L"\\\\")) return std::wstring(longUncPrefix) + full.substr(2);
    return std::wstring(longPrefix) + full;
}

std::wstring withoutLongPrefix(std::wstring path) {
    // The UNC form must be tested first, since it also begins with the plain long prefix;
    // otherwise a share would come out as UNC\server\share.
    if (path.starts_with(longUncPrefix)) return L"\\\\" + path.substr(longUncPrefix.size());
    if (path.starts_with(longPrefix)) return path.substr(longPrefix.size());
    return path;
}

// Some texts hold inserts ("%1 is not a valid Win32 application.") that
// FormatMessage leaves as they are: %1 becomes the caller's name for the
// thing, and any other insert goes, with one space beside it.
static std::wstring fillInserts(std::wstring_view text, std::wstring_view first) {
    std::wstring result;
    result.reserve(text.size() + first.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" that no digit from 1 to 9 follows is ordinary text, as in "100%".
        if (text[i] != L'%' || i + 1 >= text.size() || text[i + 1] < L'1' || text[i + 1] > L'9') {
            result += text[i];
            continue;
        }
        // All digits are taken together, so %12 is insert 12 and not %1 followed by a 2.
        std::size_t end = i + 1;
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
        // Without a name, "%1 is not valid" becomes "is not valid", dropping the space after it;
        // "File %2." becomes "File.", dropping the one before.
        if (text.substr(i, end - i) == L"%1" && !first.empty()) {
            result += first;
        } else if (end < text.size() && text[end] == L' ') {
            ++end;
        } else if (!result.empty() && result.back() == L' ') {
            result.pop_back();
        }
        // The loop's own increment then moves to the first unit after the insert.
        i = end - 1;
    }
    return result;
}

std::wstring moduleMessage(unsigned long code, void* module) {
    const DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own memory in buffer, hence the cast
    // and the LocalFree. IGNORE_INSERTS is needed because no insert values are passed.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0,
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) return {};
    std::wstring text(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
}

std::string systemErrorText(unsigned long code, std::string_view insert) {
    std::wstring text = moduleMessage(code);
    if (text.empty()) return "Windows 错误 " + std::to_string(code);
    return narrow(fillInserts(text, wide(insert)));
}

std::string failure(std::string_view operation, unsigned long code) {
    return std::string(operation) + ": " + systemErrorText(code);
}

std::string failure(std::string_view operation, std::string_view subject, unsigned long code, std::string_view insert) {
    std::string text(operation);
    text += ' ';
    text += subject;
    text += ": ";
    text += systemErrorText(code, insert);
    return text;
}
