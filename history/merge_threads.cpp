// The thread count of merges by date: the process-wide setting and the threshold below which a merge
// stays on the calling thread.
#include "merge_threads.h"

#include <algorithm>
#include <atomic>

#include "automatic_threads.h"

namespace QUIL {
namespace {

constexpr unsigned kMostThreads = 64;

// Below this many input cells a merge by date takes a millisecond or two, about what starting and
// joining threads costs on a busy machine; above it, one more thread for each half of it.
constexpr std::size_t kDefaultThreshold = 262144;

std::atomic<unsigned> g_setting{0};
std::atomic<std::size_t> g_threshold{kDefaultThreshold};

}  // namespace

void SetMergeThreads(unsigned count) {
    g_setting.store(count, std::memory_order_relaxed);
}

unsigned GetMergeThreads() {
    return g_setting.load(std::memory_order_relaxed);
}

unsigned MergeThreadsFor(std::size_t inputCells) {
    const unsigned setting = GetMergeThreads();
    const std::size_t threshold = g_threshold.load(std::memory_order_relaxed);
    if (setting == 1 || (threshold != 0 && inputCells < threshold)) {
        return 1;
    }
    const unsigned most = setting == 0 ? AutomaticThreadCount() : std::min(setting, kMostThreads);
    if (threshold == 0 || most == 1) {
        return most;
    }
    return static_cast<unsigned>(std::clamp<std::size_t>(inputCells / (threshold / 2), 2, most));
}

namespace Testing {

std::size_t SetMergeThreadThreshold(std::size_t cells) {
    return g_threshold.exchange(cells, std::memory_order_relaxed);
}

}  // namespace Testing
}  // namespace QUIL
