// The shortcut is written through the shell's IShellLinkW and IPersistFile,
// with ole32's functions found at their first call like every other system
// function. It is saved under a temporary name and renamed over the old one,
// so the menu never holds half a shortcut.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shobjidl.h>

#include "base/paths.h"
#include "system/fs.h"
#include "system/send_to.h"
#include "system/system_functions_windows.h"
#include "system/wide_windows.h"

namespace {

// Each object only remembers the library and function name here; saveShortcut does the lookup, so
// starting the program loads nothing from ole32.dll.
auto coInitializeEx = SYSTEM_FUNCTION(L"ole32.dll", CoInitializeEx);
auto coCreateInstance = SYSTEM_FUNCTION(L"ole32.dll", CoCreateInstance);
auto coUninitialize = SYSTEM_FUNCTION(L"ole32.dll", CoUninitialize);

// CLSID_ShellLink, IID_IShellLinkW and IID_IPersistFile, spelled out so that
// no import library of GUIDs is needed.
constexpr CLSID shellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID shellLinkInterface = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID persistFileInterface = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr std::string_view description = "把视频里的音轨转成 .m4a";

// HRESULT is signed, and the cast keeps its bits, so the system's message table is asked for the
// same code. A code without a message is then shown as a positive decimal number.
std::string comFailure(std::string_view operation, HRESULT result) {
    return failure(operation, static_cast<unsigned long>(result));
}

// COM for this thread while the object lives, if it was not set up already.
struct ComSession {
    // True only after a CoInitializeEx that succeeded, since each such call needs its own
    // CoUninitialize. It stays false for a thread set up earlier in another mode, whose COM must
    // not be shut down here.
    bool uninitialize = false;
    ~ComSession() {
        if (uninitialize) coUninitialize.get()();
    }
};

// Owns one reference to a COM object and gives it up at the end of the scope, on early returns
// too. Copying is deleted because two owners would release the same reference twice.
template <typename Interface>
struct ComReference {
    Interface* p = nullptr;
    ComReference() = default;
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    ~ComReference() {
        if (p) p->Release();
    }
};

std::expected<std::string, std::string> sendToFolder() {
    auto appData = getEnv("APPDATA");
    // An empty value counts as a missing one, so the shortcut is never put under a path that lacks
    // the user's folder.
    if (!appData || appData->empty()) return std::unexpected(std::string("找不到用户的 APPDATA 文件夹"));
    return joinPath(*appData, "Microsoft\\Windows\\SendTo");
}

std::expected<void, std::string> saveShortcut(const std::string& target, const std::string& path) {
    // This also performs the three lookups. The calls below go through the conversion to a
    // function pointer, which looks nothing up, so without this check they would call a null
    // pointer.
    if (std::string why = whyUnavailable(coInitializeEx, coCreateInstance, coUninitialize); !why.empty()) {
        return std::unexpected(why);
    }
    // Declared before link and file, so it is destroyed after them: both interfaces are released
    // while COM is still running.
    ComSession session;
    const HRESULT started = coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Already set up in another mode (RPC_E_CHANGED_MODE) still serves.
    if (FAILED(started) && started != RPC_E_CHANGED_MODE) return std::unexpected(comFailure("CoInitializeEx", started));
    // SUCCEEDED also covers S_FALSE, the answer for a thread already set up in the same mode,
    // which has to be balanced as well.
    session.uninitialize = SUCCEEDED(started);

    ComReference<IShellLinkW> link;
    void* made = nullptr;
    if (HRESULT r = coCreateInstance(shellLinkClass, nullptr, CLSCTX_INPROC_SERVER, shellLinkInterface, &made);
        FAILED(r) || !made) {
        return std::unexpected(comFailure("CoCreateInstance(ShellLink)", r));
    }
    // From here link owns the reference that came back through the untyped pointer.
    link.p = static_cast<IShellLinkW*>(made);
    const std::wstring wideTarget = wide(target);
    const std::wstring folder = wide(dirName(target));
    const std::wstring text = wide(description);
    if (HRESULT r = link.p->SetPath(wideTarget.c_str()); FAILED(r)) return std::unexpected(comFailure("SetPath", r));
    // Only SetPath is required to succeed. The results of these three calls are ignored, so a
    // shortcut without its folder, icon or description is still saved.
    link.p->SetWorkingDirectory(folder.c_str());
    link.p->SetIconLocation(wideTarget.c_str(), 0);
    link.p->SetDescription(text.c_str());

    ComReference<IPersistFile> file;
    void* persist = nullptr;
    // QueryInterface adds a reference of its own, so file and link each release one.
    if (HRESULT r = link.p->QueryInterface(persistFileInterface, &persist); FAILED(r) || !persist) {
        return std::unexpected(comFailure("QueryInterface(IPersistFile)", r));
    }
    file.p = static_cast<IPersistFile*>(persist);
    const std::wstring widePath = wide(path);
    if (HRESULT r = file.p->Save(widePath.c_str(), TRUE); FAILED(r)) {
        return std::unexpected(failure("保存", path, static_cast<unsigned long>(r)));
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> addSendToEntry() {
    auto target = executablePath();
    if (!target) return std::unexpected(std::string("找不到本程序自己的路径"));
    auto folder = sendToFolder();
    if (!folder) return std::unexpected(folder.error());
    if (auto made = createDirs(*folder); !made) return std::unexpected(made.error());
    const std::string path = joinPath(*folder, sendToShortcutName);
    // The temporary name lies in the same folder, so the rename that follows stays within one
    // volume.
    const std::string temporary = path + ".part";
    auto saved = saveShortcut(*target, temporary);
    // The rename runs only after a complete save, and its error takes the place of the result, so
    // the block below handles both failures.
    if (saved) saved = renameReplace(temporary, path);
    if (!saved) {
        // Reached with or without a temporary file on disk; the outcome is ignored so that the
        // first error is the one reported.
        removeFile(temporary);
        return std::unexpected(saved.error());
    }
    return path;
}

std::expected<RemovedSendToEntry, std::string> removeSendToEntry() {
    auto folder = sendToFolder();
    if (!folder) return std::unexpected(folder.error());
    RemovedSendToEntry removed{joinPath(*folder, sendToShortcutName), false};
    // With no shortcut found, the path is still returned and existed stays false, which lets the
    // caller tell this from a deletion.
    if (!fileStat(removed.path)) return removed;
    if (!DeleteFileW(systemPath(removed.path).c_str())) {
        return std::unexpected(failure("删除", removed.path, GetLastError()));
    }
    removed.existed = true;
    return removed;
}
