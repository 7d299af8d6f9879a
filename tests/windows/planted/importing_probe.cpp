// The way sorbelitune.exe was built before: WinHTTP and BCrypt imported.
// Started beside the planted DLLs it must load them; that shows the plant
// works, so that the tool's run beside them proves something.
#include <windows.h>

#include <bcrypt.h>
#include <winhttp.h>

int main() {
    const bool platform = WinHttpCheckPlatform();
    BCryptCloseAlgorithmProvider(nullptr, 0);
    return platform ? 0 : 1;
}
