// The Windows entry point: the C runtime splits the wide command line, and
// the arguments reach the tool as UTF-8 whatever the system's code page.
#include <string>
#include <vector>

#include "app/app.h"
#include "base/text.h"
#include "screen/console.h"
#include "system/system_functions_windows.h"

int wmain(int argc, wchar_t** argv) {
    // Before anything can load a library.
    loadLibrariesFromSystemFolderOnly();
    startUpConsole();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::wstring_view arg(argv[i]);
        args.push_back(fromUTF16(std::u16string(arg.begin(), arg.end())));
    }
    // The Windows way of asking for help.
    if (args.size() == 1 && args.front() == "/?") args.front() = "-h";
    return run(args);
}
