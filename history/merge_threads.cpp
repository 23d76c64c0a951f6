// The thread count of merges by date: the process-wide setting and the threshold below which a merge
// stays on the calling thread.
#include "merge_threads.h"

#include <algorithm>
#include <atomic>

#include "automatic_threads.h"

namespace QUIL {
namespace {

constexpr unsigned kMostThreads = 64;

// Merges by date on the worker pool against one thread (the bench preset's threads variants with
// --thread-threshold=0, on a machine busy with other work): at 4 x 10^4 input cells 2 to 8 threads took
// 0.9 to 2.9 times one thread's time, at 10^5 0.65 to 0.95, at 2 x 10^5 0.5 to 0.95, and from 4 x 10^5
// 8 threads took 0.25 to 0.5. So threads start a little above the break-even, one for each quarter of
// the threshold read: 4 at the threshold, the most (8) from twice it. Waking the pool's workers costs a
// merge 0.1 to 0.4 ms there, where starting and joining 8 threads for each merge cost about 9 ms.
constexpr std::size_t kDefaultThreshold = 131072;
constexpr std::size_t kCellsPerThreadShare = 4;  // a thread for each threshold / 4 cells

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
    const std::size_t cellsPerThread = std::max<std::size_t>(threshold / kCellsPerThreadShare, 1);
    return static_cast<unsigned>(std::clamp<std::size_t>(inputCells / cellsPerThread, 2, most));
}

namespace Testing {

std::size_t SetMergeThreadThreshold(std::size_t cells) {
    return g_threshold.exchange(cells, std::memory_order_relaxed);
}

}  // namespace Testing
}  // namespace QUIL
