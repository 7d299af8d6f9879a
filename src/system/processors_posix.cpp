/*
 * Counts the processors in the affinity mask, falling back to the number online when the mask
 * cannot be read.
 */
#include "system/processors.h"

#include <cerrno>
#include <sched.h>
#include <unistd.h>

int availableProcessors() {
    // The mask may be larger than the default set on machines with many CPUs.
    for (int cpus = CPU_SETSIZE; cpus <= 1 << 16; cpus *= 4) {
        const auto wanted = static_cast<std::size_t>(cpus);
        cpu_set_t* set = CPU_ALLOC(wanted);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(wanted);
        CPU_ZERO_S(size, set);
        const bool known = ::sched_getaffinity(0, size, set) == 0;
        const int count = known ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (known) return count > 0 ? count : 1;
        // EINVAL means the set was too small for the kernel's mask, so the next round is four
        // times larger, such as 1024, then 4096; other errors would not change with size.
        if (errno != EINVAL) break;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
