// Merges of the workload, by date and side by side, timed two ways:
//   first   — a new merger registers the series and merges them from nothing;
//   refresh — a merger that has merged once receives a few live points (AddRow) and merges again, as a
//             displayed table does on each refresh: the path that runs most often.
// Only the merge is timed (manual time): freeing a first merge's result and taking the live points back
// out of the series (so that every iteration merges the same data) happen outside the timed region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <quil/element_merge.h>

#include "automatic_threads.h"
#include "benchmarks.h"
#include "merge_limits.h"

namespace bench {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;
namespace Tools = QUIL::Tools;

constexpr int kNewestRows = 1000;  // the row limit of the limited merges
constexpr int kFedSeries = 3;      // series that receive a live point before each refresh

enum class Pass { First, Refresh };

struct MergeCase {
    Shape shape;
    bool byDate;
    Tools::TypeNull rule;
    int rowLimit;
    Pass pass;
    unsigned threads;    // QUIL::SetMergeThreads: 0 automatic, 1 the calling thread only
    int headerRows = 0;  // a first merge: header rows put on top of every series before it
};

std::unique_ptr<CLumvarElementMerger> RegisterSeries(const MergeCase& merge,
                                                     std::vector<QUIL::RowTable>& series) {
    // Newest first, the date in column 0 and no header rows: the layout of a displayed history.
    auto merger = std::make_unique<CLumvarElementMerger>(merge.rule, merge.byDate, 0, false, false,
                                                         merge.rowLimit, merge.headerRows, false, false);
    for (std::size_t k = 0; k < series.size(); ++k) {
        merger->AddArray(series[k], static_cast<int>(k) + 1, false);
    }
    return merger;
}

OutputShape ShapeOf(const QUIL::RowTable& destination) {
    OutputShape out;
    out.rows = destination->size();
    out.width = QUIL::WidestRow(*destination);
    return out;
}

// The next day's point of the first few series, appended before a refresh and taken out after it.
class LiveFeed {
public:
    LiveFeed(std::vector<QUIL::RowTable>& series, int columns) : m_series(series) {
        const std::size_t fed = std::min<std::size_t>(kFedSeries, series.size());
        for (std::size_t k = 0; k < fed; ++k) {
            const double newest = series[k]->back()->front().date;
            m_points.push_back(MakePoint(newest + 1.0, columns, 100.0));
        }
    }

    void Feed(CLumvarElementMerger& merger) {
        for (std::size_t k = 0; k < m_points.size(); ++k) {
            merger.AddRow(m_points[k], static_cast<int>(k) + 1, false, false, nullptr, nullptr);
        }
    }

    void TakeBack() {
        for (std::size_t k = 0; k < m_points.size(); ++k) {
            m_series[k]->pop_back();
        }
    }

private:
    std::vector<QUIL::RowTable>& m_series;
    std::vector<QUIL::Row> m_points;
};

// Puts count title rows on top of every series, which the merge then takes off.
void PutHeaderRows(std::vector<QUIL::RowTable>& series, int count, int columns) {
    for (QUIL::RowTable& rows : series) {
        for (int h = 0; h < count; ++h) {
            auto title = std::make_shared<std::vector<QUIL::Variant>>();
            for (int c = 0; c <= columns; ++c) {
                title->emplace_back(L"title");
            }
            rows->push_front(std::move(title));
        }
    }
}

// The median of a few passes reading every cell of the shape's series, measured once per shape.
double ReadSeconds(const Shape& shape, const std::vector<QUIL::RowTable>& series) {
    static std::map<std::tuple<int, int, int>, double> cache;
    const auto key = std::make_tuple(shape.series, shape.rows, shape.columns);
    const auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    TimeReadLimit(series);  // a warm-up pass
    std::array<double, 5> times{};
    for (double& seconds : times) {
        seconds = TimeReadLimit(series);
    }
    std::sort(times.begin(), times.end());
    return cache.emplace(key, times[times.size() / 2]).first->second;
}

void ReportCounters(benchmark::State& state, const OutputShape& out, const Limits& limits, double readSeconds,
                    double seconds) {
    const double mean = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.Bytes()));
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(out.Cells()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = static_cast<double>(out.rows);
    state.counters["x_memcpy"] = mean / limits.copySeconds;
    state.counters["x_rows"] = mean / limits.rowSeconds;
    // Against reading every input row and then making the output's rows: the floor of a merge whose
    // output is much smaller than its input (common dates of many series), where x_rows understates it.
    state.counters["x_read_rows"] = mean / (readSeconds + limits.rowSeconds);
}

void RunMerge(benchmark::State& state, const MergeCase& merge) {
    QUIL::SetMergeThreads(merge.threads);
    auto& series = SharedSeries(merge.shape);
    LiveFeed feed(series, merge.shape.columns);
    PutHeaderRows(series, merge.headerRows, merge.shape.columns);
    auto merger = RegisterSeries(merge, series);
    QUIL::RowTable destination;
    if (merger->Merge(destination) != S_OK) {
        state.SkipWithError("the merge failed");
        QUIL::SetMergeThreads(0);
        return;
    }
    if (merge.pass == Pass::Refresh) {
        feed.Feed(*merger);
        merger->Merge(destination);
        feed.TakeBack();
    }
    OutputShape out = ShapeOf(destination);
    out.dateOnce = merge.byDate;
    if (merge.pass == Pass::First) {
        merger.reset();  // the limits below are measured with the first merge's memory given back
        destination.reset();
        ReturnFreedMemory();
    }
    const Limits& limits = MeasureLimits(out, series);
    const double readSeconds = ReadSeconds(merge.shape, series);

    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (merge.pass == Pass::First) {
            PutHeaderRows(series, merge.headerRows, merge.shape.columns);
            const auto start = Clock::now();
            auto fresh = RegisterSeries(merge, series);
            QUIL::RowTable result;
            fresh->Merge(result);
            seconds = SecondsSince(start);
            fresh.reset();
            result.reset();
            ReturnFreedMemory();
        } else {
            const auto start = Clock::now();
            feed.Feed(*merger);
            merger->Merge(destination);
            seconds = SecondsSince(start);
            feed.TakeBack();
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportCounters(state, out, limits, readSeconds, total);
    state.counters["threads"] = merge.threads == 0 ? QUIL::AutomaticThreadCount() : merge.threads;
    QUIL::SetMergeThreads(0);
}

void Register(const std::string& name, const MergeCase& merge) {
    benchmark::RegisterBenchmark(name.c_str(), [merge](benchmark::State& state) { RunMerge(state, merge); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterMergeBenchmarks(const Shape& shape) {
    const std::string size = Describe(shape);
    const struct {
        Pass pass;
        const char* name;
    } kPasses[] = {{Pass::First, "first"}, {Pass::Refresh, "refresh"}};
    const struct {
        unsigned threads;
        const char* name;
    } kThreads[] = {{1, "threads1"}, {0, "threads_auto"}};
    for (const NamedRule& rule : kMergeRules) {
        for (const int rowLimit : {0, kNewestRows}) {
            const std::string rows = rowLimit > 0 ? "newest" + std::to_string(rowLimit) : "all";
            for (const auto& pass : kPasses) {
                for (const auto& threads : kThreads) {
                    std::string name = "by_date/";
                    name.append(rule.name).append("/").append(size).append("/").append(rows).append("/");
                    name.append(pass.name).append("/").append(threads.name);
                    Register(name, MergeCase{shape, true, rule.rule, rowLimit, pass.pass, threads.threads});
                }
            }
        }
    }
    // The first merge of series that carry two header rows, beside by_date/blank/SIZE/all/first.
    for (const auto& threads : kThreads) {
        MergeCase merge{shape, true, Tools::NullBlank, 0, Pass::First, threads.threads};
        merge.headerRows = 2;
        Register("by_date/blank/" + size + "/all/first_headers2/" + threads.name, merge);
    }
    for (const auto& pass : kPasses) {
        Register("side_by_side/" + size + "/" + pass.name,
                 MergeCase{shape, false, Tools::NullBlank, 0, pass.pass, 1});
    }
}

}  // namespace bench
