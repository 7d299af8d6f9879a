// A console's width is that of its window (not of its screen buffer, which
// may be far wider and scroll sideways).
#include <windows.h>

#include "screen/console_width.h"
#include "system/system_functions_windows.h"

namespace {

auto getConsoleScreenBufferInfo = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleScreenBufferInfo);

}  // namespace

int consoleColumns(const Console& c) {
    if (!c.isConsole || c.h == 0) return 0;
    auto call = getConsoleScreenBufferInfo.get();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!call || !call(reinterpret_cast<HANDLE>(c.h), &info)) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 0;
}
