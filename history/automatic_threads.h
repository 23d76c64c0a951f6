// The automatic thread count of the library's merges and of the elmerge tool: the processors the process
// may run on, at most 8.
//
//   const unsigned threads = AutomaticThreadCount();  // 1 to 8
#ifndef QUIL_HISTORY_AUTOMATIC_THREADS_H
#define QUIL_HISTORY_AUTOMATIC_THREADS_H

namespace QUIL {

// The processors the process's affinity allows (fewer than the machine's under taskset, a CPU set or a
// job object), at least 1 and at most 8. Asks the system on every call.
unsigned AutomaticThreadCount();

}  // namespace QUIL

#endif  // QUIL_HISTORY_AUTOMATIC_THREADS_H
