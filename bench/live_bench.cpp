// Live appends: AddRow of daily points into a registered series of 10^3, 10^5 and 10^6 rows,
//   plain    — no gap filling, no row limit;
//   gaps     — with gap filling under the previous-value rule (each point one day after the last, so one
//              filled row dated the point's day goes before it);
//   limited  — no gap filling, a row limit equal to the series' length (each point pushes the oldest out).
// The cost per point must not grow with the series' length. Each iteration appends a batch of points made
// beforehand; the series is brought back to its length afterwards, outside the timed region.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <quil/element_merge.h>

#include "benchmarks.h"
#include "merge_limits.h"

namespace bench {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;

constexpr int kBatch = 1000;

enum class Mode { Plain, Gaps, Limited };

void RunAppend(benchmark::State& state, Mode mode, int length) {
    const Shape shape{1, length, 1};
    QUIL::RowTable series = MakeSeries(shape).front();
    const int rowLimit = mode == Mode::Limited ? length : 0;
    CLumvarElementMerger merger(QUIL::Tools::NullPreviousValue, true, 0, false, false, rowLimit, 0, false,
                                false);
    merger.AddArray(series, 1, false);
    const bool fillGaps = mode == Mode::Gaps;

    std::vector<QUIL::Row> points(kBatch);
    for (auto _ : state) {
        const double newest = series->back()->front().date;
        for (int i = 0; i < kBatch; ++i) {
            points[i] = MakePoint(newest + 1.0 + i, 1, 100.0 + i);
        }
        const auto start = Clock::now();
        for (QUIL::Row& point : points) {
            merger.AddRow(point, 1, fillGaps, false, nullptr, nullptr);
        }
        state.SetIterationTime(SecondsSince(start));
        if (mode != Mode::Limited) {
            series->resize(static_cast<std::size_t>(length));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBatch);
    state.counters["per_point"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterLiveBenchmarks() {
    const struct {
        Mode mode;
        const char* name;
    } kModes[] = {{Mode::Plain, "plain"}, {Mode::Gaps, "gaps"}, {Mode::Limited, "limited"}};
    for (const auto& mode : kModes) {
        for (const int length : {1000, 100000, 1000000}) {
            const std::string name = std::string("live/") + mode.name + "/" + std::to_string(length);
            benchmark::RegisterBenchmark(name.c_str(), [mode = mode.mode, length](benchmark::State& state) {
                RunAppend(state, mode, length);
            })->UseManualTime();
        }
    }
}

}  // namespace bench
