#include "system/seek_penalty.h"

#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "base/paths.h"
#include "system/fs.h"
#include "system/handle_windows.h"
#include "system/wide_windows.h"

namespace {

// The folder the file's volume is mounted at, such as "C:\".
std::optional<std::wstring> mountPointOf(const std::string& path) {
    const std::string absolute = absolutePath(path, currentDir().value_or("")).value_or(path);
    for (std::wstring name : {wide(absolute), systemPath(absolute)}) {
        std::vector<wchar_t> mount(name.size() + 2);
        if (GetVolumePathNameW(name.c_str(), mount.data(), static_cast<DWORD>(mount.size()))) {
            return withoutLongPrefix(mount.data());
        }
    }
    return std::nullopt;
}

}  // namespace

bool hasSeekPenalty(const std::string& path) {
    std::optional<std::wstring> mount = mountPointOf(path);
    if (!mount) return false;
    // "\\?\Volume{GUID}\": without its last "\" it opens the volume itself.
    wchar_t volume[MAX_PATH];
    if (!GetVolumeNameForVolumeMountPointW(mount->c_str(), volume, MAX_PATH)) return false;
    std::wstring device(volume);
    if (!device.empty() && device.back() == L'\\') device.pop_back();
    // No access is asked for: the query needs none, and any user may make it.
    HandleGuard volumeHandle(
        CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volumeHandle.valid()) return false;

    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR reply{};
    DWORD returned = 0;
    if (!DeviceIoControl(volumeHandle.h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &reply, sizeof reply,
                         &returned, nullptr)) {
        return false;
    }
    return parseSeekPenaltyReply(reinterpret_cast<const unsigned char*>(&reply), returned).value_or(false);
}
