// The automatic thread count from the process's affinity. Compiled into the library and into the elmerge
// tool, so that both count the same threads.
#include "automatic_threads.h"

#include <algorithm>
#include <bitset>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace QUIL {
namespace {

// Past 8 threads a merge gains little: it is bound by the memory the rows are written to.
constexpr unsigned kMostAutomaticThreads = 8;

// The processors the process may run on; 0 when the system does not say.
unsigned AllowedProcessors() {
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
#elif defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

unsigned AutomaticThreadCount() {
    return std::clamp(AllowedProcessors(), 1u, kMostAutomaticThreads);
}

}  // namespace QUIL
