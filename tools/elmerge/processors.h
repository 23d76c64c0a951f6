// How many threads a run uses for the work it does side by side (reading files, writing CSV).
//
//   const unsigned threads = ThreadCount(options.threads);   // 0: one per processor
#ifndef ELMERGE_PROCESSORS_H
#define ELMERGE_PROCESSORS_H

namespace elmerge {

// requested when above 0, otherwise the processors this process may run on (fewer than the machine's
// under taskset or a CPU set); at least 1.
unsigned ThreadCount(unsigned requested);

}  // namespace elmerge

#endif  // ELMERGE_PROCESSORS_H
