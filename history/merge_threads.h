// How many threads a merge by date uses, from the process-wide setting (quil/merge_threads.h) and the
// size of the merge.
//
//   const unsigned threads = MergeThreadsFor(inputCells);  // 1: stay on the calling thread
#ifndef QUIL_HISTORY_MERGE_THREADS_H
#define QUIL_HISTORY_MERGE_THREADS_H

#include <cstddef>

#include "quil/export.h"
#include "quil/merge_threads.h"

namespace QUIL {

// The threads for a merge that reads about inputCells cells: 1 below the threshold or with the setting
// at 1, otherwise more the larger the merge, up to the setting's count (all of them with a threshold of
// 0).
unsigned MergeThreadsFor(std::size_t inputCells);

namespace Testing {

// A testing hook: sets the number of input cells from which a merge uses threads (0: every merge,
// however small, on as many threads as the setting allows), so that tests run small merges on threads
// and the benchmarks time them (elementmerge_bench --thread-threshold). Exported for them only: no
// installed header declares it. Returns the previous threshold.
QUIL_API std::size_t SetMergeThreadThreshold(std::size_t cells);

}  // namespace Testing
}  // namespace QUIL

#endif  // QUIL_HISTORY_MERGE_THREADS_H
