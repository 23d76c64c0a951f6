/*
 * Times the reference loops that merges are compared with: a plain memcpy, a loop that builds
 * rows, and read-only scans on one thread or several. MeasureLimits runs the copy and the row loop
 * through MedianSeconds and keeps both medians in a map that lives as long as the process. The
 * scans stand apart: a call makes one pass and returns its seconds. Setup and freeing stay outside
 * the clock readings, and the scans hand their sums to the benchmark library so that the compiler
 * cannot drop the reads.
 */
#include "merge_limits.h"

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

namespace bench {
namespace {

// A warm-up run, then at least three runs and as many as fit in a fifth of a second; the median.
template <typename Run>
double MedianSeconds(Run run) {
    run();
    std::vector<double> times;
    double total = 0;
    // The cap of 31 ends very short runs. At 60 ms a run the total is 0.18 s after three, so a
    // fourth follows, and index 4 / 2 = 2 then picks the third smallest.
    while (times.size() < 3 || (total < 0.2 && times.size() < 31)) {
        times.push_back(run());
        total += times.back();
    }
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                     times.end());
    return times[times.size() / 2];
}

}  // namespace

CopyBuffers::CopyBuffers(std::size_t bytes) : m_source(bytes, std::byte{1}), m_target(bytes, std::byte{0}) {}

double CopyBuffers::Copy() {
    const auto start = Clock::now();
    std::memcpy(m_target.data(), m_source.data(), m_source.size());
    const double seconds = SecondsSince(start);
    // Makes the copied bytes count as used, or the compiler could remove the memcpy; it comes
    // after the clock is read.
    benchmark::DoNotOptimize(m_target.data());
    benchmark::ClobberMemory();
    return seconds;
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

double TimeReadLimit(const std::vector<QUIL::RowTable>& series) {
    const auto start = Clock::now();
    double sum = 0;
    for (const QUIL::RowTable& table : series) {
        std::for_each(table->crbegin(), table->crend(), [&sum](const QUIL::Row& row) {
            for (const QUIL::Variant& cell : *row) {
                sum += cell.dblVal;
            }
        });
    }
    benchmark::DoNotOptimize(sum);
    return SecondsSince(start);
}

double TimeThreadedScan(const std::vector<QUIL::RowTable>& tables, unsigned threads) {
    // The threads wait for the start and the caller for the end without sleeping, so that no wake-up falls
    // in the time (yielding, for a machine with fewer cores than threads).
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::atomic<unsigned> done{0};
    std::vector<double> sums(threads, 0);
    // Declared after the atomics and sums, which the threads use by reference: the jthreads are
    // destroyed first, and that joins them.
    std::vector<std::jthread> workers;
    for (unsigned p = 0; p < threads; ++p) {
        workers.emplace_back([&, p] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
            double sum = 0;
            for (const QUIL::RowTable& table : tables) {
                // Neighbouring parts share a bound, so no row is lost or read twice: 10 rows on 4
                // threads give 0-2, 2-5, 5-7 and 7-10, ends excluded.
                const std::size_t begin = table->size() * p / threads;
                const std::size_t end = table->size() * (p + 1) / threads;
                // Compares before it decrements, so the unsigned index still reaches row 0 and an
                // empty part is skipped.
                for (std::size_t r = end; r-- > begin;) {
                    for (const QUIL::Variant& cell : *(*table)[r]) {
                        sum += cell.dblVal;
                    }
                }
            }
            sums[p] = sum;
            done.fetch_add(1, std::memory_order_release);
        });
    }
    while (ready.load() != threads) {
        std::this_thread::yield();
    }
    const auto start = Clock::now();
    go.store(true, std::memory_order_release);
    while (done.load(std::memory_order_acquire) != threads) {
        std::this_thread::yield();
    }
    const double seconds = SecondsSince(start);
    benchmark::DoNotOptimize(sums.data());
    return seconds;
}

double TimeRowLimit(const OutputShape& out, const std::vector<QUIL::RowTable>& series) {
    using PlainRow = std::shared_ptr<std::vector<VARIANT>>;
    std::deque<PlainRow> table;
    // Per series, the row read last: the rows are read newest first, starting again at the newest when a
    // series has fewer rows than the output.
    std::vector<std::size_t> next(series.size(), 0);
    const auto start = Clock::now();
    for (std::size_t r = 0; r < out.rows; ++r) {
        auto row = std::make_shared<std::vector<VARIANT>>();
        row->reserve(out.width);
        for (std::size_t k = 0; k < series.size() && row->size() < out.width; ++k) {
            const std::deque<QUIL::Row>& source = *series[k];
            // Zero means not started or used up. A series of 3 rows under 5 output rows is read at
            // 2, 1, 0, 2, 1; a series needs at least one row for the decrement below.
            if (next[k] == 0) {
                next[k] = source.size();
            }
            const std::vector<QUIL::Variant>& cells = *source[--next[k]];
            for (std::size_t c = out.dateOnce && k > 0 ? 1 : 0; c < cells.size() && row->size() < out.width;
                 ++c) {
                row->push_back(cells[c]);
            }
        }
        table.push_back(std::move(row));
    }
    const double seconds = SecondsSince(start);
    table.clear();
    ReturnFreedMemory();
    return seconds;
}

const Limits& MeasureLimits(const OutputShape& out, const std::vector<QUIL::RowTable>& series) {
    // The series are not in the key, so a later call with the same shape gets the first figures.
    // Map nodes do not move, so returned references stay valid as entries are added.
    static std::map<std::tuple<std::size_t, std::size_t, bool>, Limits> cache;
    const auto key = std::make_tuple(out.rows, out.width, out.dateOnce);
    const auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    Limits limits;
    {
        // The inner scope frees both buffers before the row loop runs.
        CopyBuffers buffers(out.Bytes());
        limits.copySeconds = MedianSeconds([&] { return buffers.Copy(); });
    }
    limits.rowSeconds = MedianSeconds([&] { return TimeRowLimit(out, series); });
    return cache.emplace(key, limits).first->second;
}

}  // namespace bench
