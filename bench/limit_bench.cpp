// The limits on their own: memcpy and the row loop for the output of a merge by date of every date (the
// blank rule), which every merge benchmark also reports its time as a ratio to (x_memcpy, x_rows), one
// pass reading the series, which bounds every merge from below however its output is written, and that
// pass followed by writing the output's cells into rows kept from before (limit/refill), the floor of a
// refresh, which refills the rows of its previous result; and on the automatic thread count, one pass
// reading the series and the merged table a refresh writes over (limit/scan), the floor of a refresh on
// threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <quil/element_merge.h>

#include "automatic_threads.h"
#include "benchmarks.h"
#include "merge_limits.h"

namespace bench {
namespace {

// The rows of a merge by date of every date: the dates of all series, each counted once.
OutputShape UnionOfDates(const std::vector<QUIL::RowTable>& series, const Shape& shape) {
    std::vector<double> days;
    for (const QUIL::RowTable& table : series) {
        for (const QUIL::Row& row : *table) {
            days.push_back(row->front().date);
        }
    }
    std::sort(days.begin(), days.end());
    const auto distinct = std::unique(days.begin(), days.end()) - days.begin();
    return OutputShape{static_cast<std::size_t>(distinct),
                       1 + static_cast<std::size_t>(shape.series) * static_cast<std::size_t>(shape.columns),
                       true};
}

void ReportCells(benchmark::State& state, const OutputShape& out) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.Bytes()));
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(out.Cells()), benchmark::Counter::kIsIterationInvariantRate);
}

void RunCopyLimit(benchmark::State& state, const Shape& shape) {
    const OutputShape out = UnionOfDates(SharedSeries(shape), shape);
    CopyBuffers buffers(out.Bytes());
    for (auto _ : state) {
        state.SetIterationTime(buffers.Copy());
    }
    ReportCells(state, out);
}

void RunReadLimit(benchmark::State& state, const Shape& shape) {
    const auto& series = SharedSeries(shape);
    for (auto _ : state) {
        state.SetIterationTime(TimeReadLimit(series));
    }
    const auto cells = static_cast<double>(shape.series) * shape.rows * (shape.columns + 1);
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(InputBytes(shape)));
}

void RunRowLimit(benchmark::State& state, const Shape& shape) {
    const auto& series = SharedSeries(shape);
    const OutputShape out = UnionOfDates(series, shape);
    for (auto _ : state) {
        state.SetIterationTime(TimeRowLimit(out, series));
    }
    ReportCells(state, out);
}

void RunRefillLimit(benchmark::State& state, const Shape& shape) {
    const auto& series = SharedSeries(shape);
    const OutputShape out = UnionOfDates(series, shape);
    std::vector<std::vector<QUIL::Variant>> rows(out.rows, std::vector<QUIL::Variant>(out.width));
    for (auto _ : state) {
        double seconds = TimeReadLimit(series);
        const auto start = Clock::now();
        double value = 0;
        for (std::vector<QUIL::Variant>& row : rows) {
            row.clear();
            for (std::size_t c = 0; c < out.width; ++c) {
                row.emplace_back(value);
            }
            value += 1;
        }
        seconds += SecondsSince(start);
        benchmark::DoNotOptimize(rows.data());
        state.SetIterationTime(seconds);
    }
    ReportCells(state, out);
}

// The series and their merge by date under rule, made by the library on the automatic threads as a
// refresh finds it, read on the automatic thread count.
void RunScanLimit(benchmark::State& state, const Shape& shape, QUIL::Tools::TypeNull rule) {
    using QUIL::DataProvider::Instrument::CLumvarElementMerger;
    std::vector<QUIL::RowTable> tables = SharedSeries(shape);
    CLumvarElementMerger merger(rule, true, 0, false, false, 0, 0, false, false);
    for (std::size_t k = 0; k < tables.size(); ++k) {
        merger.AddArray(tables[k], static_cast<int>(k) + 1, false);
    }
    QUIL::RowTable merged;
    if (merger.Merge(merged) != S_OK) {
        state.SkipWithError("the merge failed");
        return;
    }
    tables.push_back(merged);
    const unsigned threads = QUIL::AutomaticThreadCount();
    for (auto _ : state) {
        state.SetIterationTime(TimeThreadedScan(tables, threads));
    }
    ReportCells(state, OutputShape{merged->size(), QUIL::WidestRow(*merged), true});
    state.counters["threads"] = threads;
}

}  // namespace

void RegisterLimitBenchmarks(const Shape& shape) {
    const std::string size = Describe(shape);
    benchmark::RegisterBenchmark(("limit/memcpy/" + size).c_str(),
                                 [shape](benchmark::State& state) { RunCopyLimit(state, shape); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("limit/read/" + size).c_str(),
                                 [shape](benchmark::State& state) { RunReadLimit(state, shape); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("limit/rows/" + size).c_str(),
                                 [shape](benchmark::State& state) { RunRowLimit(state, shape); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("limit/refill/" + size).c_str(),
                                 [shape](benchmark::State& state) { RunRefillLimit(state, shape); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const NamedRule& rule : kMergeRules) {
        benchmark::RegisterBenchmark(
            ("limit/scan/" + std::string(rule.name) + "/" + size).c_str(),
            [shape, typeNull = rule.rule](benchmark::State& state) { RunScanLimit(state, shape, typeNull); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench
