#include "processors.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace elmerge {

unsigned ThreadCount(unsigned requested) {
    if (requested > 0) {
        return requested;
    }
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace elmerge
