// How many threads a run uses for the work it does side by side (reading files, writing CSV).
//
//   const unsigned threads = ThreadCount(options.threads);   // 0: the library's automatic count
#ifndef ELMERGE_PROCESSORS_H
#define ELMERGE_PROCESSORS_H

namespace elmerge {

// requested when above 0, otherwise the count the library's merges take automatically: the processors
// this process may run on (fewer than the machine's under taskset or a CPU set), at least 1, at most 8.
unsigned ThreadCount(unsigned requested);

}  // namespace elmerge

#endif  // ELMERGE_PROCESSORS_H
