#include "system/processors.h"

#include <windows.h>

#include <bit>

int availableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        return active > 0 ? static_cast<int>(active) : 1;
    }
    // A process that was not restricted may use every group (Windows 11);
    // the mask then tells only its first group.
    if (process == system && GetActiveProcessorGroupCount() > 1) {
        return static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    }
    return std::popcount(static_cast<unsigned long long>(process));
}
