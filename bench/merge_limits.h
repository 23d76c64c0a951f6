// What a merge costs at the least, measured in the same run as the merges:
//   - the copy limit: memcpy of the output's cell bytes between two buffers already in memory;
//   - the row limit: a plain loop that allocates each output row once (std::make_shared of a vector of
//     16-byte cells, reserved to the row's width) and copies the same number of cells from the series'
//     rows into it, newest row first, laid out as the merge lays them out. This is what bounds a first merge:
//     the allocator and the page faults of fresh memory.
//
//   const bench::OutputShape out{rows, width};
//   const bench::Limits& limits = bench::MeasureLimits(out, series);  // measured once per shape
//   state.counters["x_memcpy"] = mergeSeconds / limits.copySeconds;
#ifndef ELEMENTMERGE_BENCH_MERGE_LIMITS_H
#define ELEMENTMERGE_BENCH_MERGE_LIMITS_H

#include <chrono>
#include <cstddef>
#include <vector>

#include <quil/table.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Gives the memory freed so far back to the system, so that the next run meets fresh pages as a first
// merge in a running program does: the row loop and the first merges call it after freeing their rows.
void ReturnFreedMemory();

struct OutputShape {
    std::size_t rows = 0;
    std::size_t width = 0;  // cells per row
    bool dateOnce = true;   // by date: the date cell of the first series only; side by side: every cell

    std::size_t Cells() const { return rows * width; }
    std::size_t Bytes() const { return Cells() * sizeof(VARIANT); }
};

struct Limits {
    double copySeconds = 0;  // median of several runs
    double rowSeconds = 0;
};

// Medians of a few runs of each loop, cached per output shape for the rest of the process.
const Limits& MeasureLimits(const OutputShape& out, const std::vector<QUIL::RowTable>& series);

// Two buffers of the output's size, written once so that no page fault falls in the timed copy.
class CopyBuffers {
public:
    explicit CopyBuffers(std::size_t bytes);
    // One memcpy of the source into the target; the seconds it took.
    double Copy();

private:
    std::vector<std::byte> m_source;
    std::vector<std::byte> m_target;
};

// One pass over every cell of the series, newest row first, writing nothing: what any merge pays to read
// its inputs, since each point is a row of its own behind two pointers. The seconds spent.
double TimeReadLimit(const std::vector<QUIL::RowTable>& series);

// One pass over every cell of tables on threads threads, each table cut into as many equal parts, part p
// of every table read newest row first on thread p: what a refresh on threads reads at the least, the
// series and the table it writes over. The seconds from releasing the threads, started and waiting, to
// the end of the last.
double TimeThreadedScan(const std::vector<QUIL::RowTable>& tables, unsigned threads);

// One run of the row loop; the seconds spent, the freeing of the rows excluded.
double TimeRowLimit(const OutputShape& out, const std::vector<QUIL::RowTable>& series);

}  // namespace bench

#endif  // ELEMENTMERGE_BENCH_MERGE_LIMITS_H
