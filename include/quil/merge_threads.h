// How many threads a merge by date may use.
//
//   QUIL::SetMergeThreads(1);   // every merge on the calling thread only
//   QUIL::SetMergeThreads(0);   // automatic again: the default
//
// A large merge by date cuts its dates into ranges and builds them on the calling thread and on worker
// threads of a pool the library keeps between merges (started by the first merge that needs it, stopped
// when the library is unloaded or the process exits); the result is the same as on one thread. Small
// merges stay on the calling thread whatever the setting.
#ifndef QUIL_MERGE_THREADS_H
#define QUIL_MERGE_THREADS_H

#include "quil/export.h"

namespace QUIL {

// Sets, for the whole process, the number of threads a merge by date may use, the calling thread
// included: 0 (the default) for automatic, as many as the processors the process may run on (its
// affinity) but at most 8; 1 for the calling thread only; any other count for at most that many (64 at
// most). Takes effect from the next
// merge that starts; a merge under way keeps the count it started with. Safe to call from any thread at
// any time, also while merges run on other threads. Changes no merger and cannot fail.
QUIL_API void SetMergeThreads(unsigned count);
// The count last given to SetMergeThreads (0 when automatic, also before any call).
QUIL_API unsigned GetMergeThreads();

}  // namespace QUIL

#endif  // QUIL_MERGE_THREADS_H
