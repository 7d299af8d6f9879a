// ITaskbarList3 through COM, with ole32's functions found at their first
// call like every other system function. Any step that fails leaves no
// taskbar: the progress then shows on the title alone.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>

#include "screen/taskbar.h"
#include "system/system_functions_windows.h"

struct TaskbarButton {
    ITaskbarList3* list = nullptr;
    HWND window = nullptr;
    bool uninitialize = false;  // this COM initialisation is ours to undo
    ULONGLONG lastValue = ~0ULL;
};

namespace {

auto coInitializeEx = SYSTEM_FUNCTION(L"ole32.dll", CoInitializeEx);
auto coCreateInstance = SYSTEM_FUNCTION(L"ole32.dll", CoCreateInstance);
auto coUninitialize = SYSTEM_FUNCTION(L"ole32.dll", CoUninitialize);
auto getConsoleWindow = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleWindow);

// CLSID_TaskbarList and IID_ITaskbarList3, spelled out so that no import
// library of GUIDs is needed.
constexpr CLSID taskbarListClass = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
constexpr IID taskbarList3Interface = {0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

// Steps of the fraction shown: fine enough for any button.
constexpr ULONGLONG progressSteps = 1000;

}  // namespace

void TaskbarClose::operator()(TaskbarButton* button) const {
    if (!button) return;
    if (button->list) button->list->Release();
    if (button->uninitialize) {
        if (auto uninit = coUninitialize.get()) uninit();
    }
    delete button;
}

Taskbar openTaskbar(std::intptr_t window) {
    if (window == 0) return nullptr;
    auto init = coInitializeEx.get();
    auto create = coCreateInstance.get();
    if (!init || !create) return nullptr;
    Taskbar button(new TaskbarButton);
    button->window = reinterpret_cast<HWND>(window);
    HRESULT started = init(nullptr, COINIT_APARTMENTTHREADED);
    // Already set up in another mode (RPC_E_CHANGED_MODE) still serves.
    if (FAILED(started) && started != RPC_E_CHANGED_MODE) return nullptr;
    button->uninitialize = SUCCEEDED(started);
    void* list = nullptr;
    if (FAILED(create(taskbarListClass, nullptr, CLSCTX_INPROC_SERVER, taskbarList3Interface, &list)) || !list) {
        return nullptr;
    }
    button->list = static_cast<ITaskbarList3*>(list);
    if (FAILED(button->list->HrInit())) return nullptr;
    return button;
}

Taskbar openConsoleTaskbar(const Console& c) {
    if (!c.isConsole || !c.alone()) return nullptr;
    auto window = getConsoleWindow.get();
    if (!window) return nullptr;
    return openTaskbar(reinterpret_cast<std::intptr_t>(window()));
}

void showTaskbarProgress(TaskbarButton* button, double fraction) {
    if (!button) return;
    const ULONGLONG value = static_cast<ULONGLONG>(std::lround(std::clamp(fraction, 0.0, 1.0) * progressSteps));
    if (value == button->lastValue) return;
    if (button->lastValue == ~0ULL) button->list->SetProgressState(button->window, TBPF_NORMAL);
    button->lastValue = value;
    button->list->SetProgressValue(button->window, value, progressSteps);
}

void showTaskbarError(TaskbarButton* button) {
    if (!button) return;
    button->list->SetProgressState(button->window, TBPF_ERROR);
    // The next progress sets the normal state again.
    button->lastValue = ~0ULL;
}

void clearTaskbar(TaskbarButton* button) {
    if (!button) return;
    button->list->SetProgressState(button->window, TBPF_NOPROGRESS);
    button->lastValue = ~0ULL;
}
