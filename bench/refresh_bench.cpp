// The refresh after live points, with the incremental refresh and without it, on the same tables in one
// run: a merger that has merged once receives live points on its first series and merges again.
//   refresh/MODE/RULE/ORDER/SHAPE/LIVE — MODE full (the setting off) or incremental; RULE blank or
//     previous; ORDER newest (newest first) or oldest; LIVE add1 or add3 (AddRow of newer points),
//     update1 or update3 (UpdateLastRow of the newest point, same minute, new value).
//   refresh/MODE/blank/newest/SHAPE/direct — MODE full or fallback: the caller appends the point to the
//     series itself, which the incremental refresh cannot explain, so it merges in full: the difference
//     is what its check costs.
//   refresh/MODE/fills/newest/SHAPE/add1 — as blank/newest/add1, with a fill rule per series (previous
//     value and #N/A in turn) and a maximum fill age of 3 days.
//   refresh/MODE/errors/ORDER/SHAPE/add1 — as blank/ORDER/add1, with an error array of a message a row
//     for the first half of the rows (the oldest half oldest first, the newest half newest first, where
//     each new point moves every row below it).
//   refresh/MODE/blank/newest/SHAPE/rebuildPCT — MODE full or incremental, on the automatic threads: the
//     first series receives PCT% of its rows as newer points, so that the refresh builds that share of the
//     table again; only the merge is timed.
// Each iteration times the live operations and the merge. The points go on from day to day, so the
// series grow by a row or three an iteration (the incremental refreshes run a fixed 20,000 times); they are
// put back as they were afterwards.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <quil/element_merge.h>

#include "benchmarks.h"
#include "merge_limits.h"

namespace bench {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;
namespace Tools = QUIL::Tools;

enum class Live { Add, Update, Direct };

constexpr int kRefreshes = 20000;

struct RefreshCase {
    Shape shape;
    bool incremental;
    Tools::TypeNull rule;
    bool ascending;
    Live live;
    int points;
    bool fills = false;   // a fill rule per series and a maximum fill age
    bool errors = false;  // an error array of a message per row for half the rows, after the series
};

// Live points on the first series, and the series put back afterwards.
class CFirstSeriesFeed {
public:
    CFirstSeriesFeed(QUIL::RowTable series, int columns)
        : m_series(std::move(series)),
          m_columns(columns),
          m_size(m_series->size()),
          m_last(m_series->back()) {}
    CFirstSeriesFeed(const CFirstSeriesFeed&) = delete;
    CFirstSeriesFeed& operator=(const CFirstSeriesFeed&) = delete;
    ~CFirstSeriesFeed() {
        m_series->resize(m_size);
        m_series->back() = m_last;
    }

    void Feed(CLumvarElementMerger& merger, Live live, int points) {
        for (int i = 0; i < points; ++i) {
            const double newest = m_series->back()->front().date;
            QUIL::Row point = MakePoint(live == Live::Update ? newest : newest + 1.0, m_columns, ++m_value);
            switch (live) {
                case Live::Add:
                    merger.AddRow(point, 1, false, false, nullptr, nullptr);
                    break;
                case Live::Update:
                    merger.UpdateLastRow(point, 1);
                    break;
                case Live::Direct:
                    m_series->push_back(point);
                    break;
            }
        }
    }

private:
    QUIL::RowTable m_series;
    int m_columns;
    std::size_t m_size;
    QUIL::Row m_last;
    double m_value = 100.0;
};

void RunRefresh(benchmark::State& state, const RefreshCase& refresh) {
    auto& series = SharedSeries(refresh.shape);
    CFirstSeriesFeed feed(series.front(), refresh.shape.columns);
    CLumvarElementMerger merger(refresh.rule, true, 0, refresh.ascending, false, 0, 0, false, false);
    merger.SetIncrementalRefresh(refresh.incremental);
    for (std::size_t k = 0; k < series.size(); ++k) {
        merger.AddArray(series[k], static_cast<int>(k) + 1, false);
        if (refresh.fills) {
            merger.SetSeriesFillRule(static_cast<int>(k) + 1,
                                     k % 2 == 0 ? Tools::NullPreviousValue : Tools::NullNA);
        }
    }
    if (refresh.fills) {
        merger.SetMaxFillAge(3.0, Tools::NullNA);
    }
    QUIL::RowTable errors = std::make_shared<std::deque<QUIL::Row>>();
    if (refresh.errors) {
        for (std::size_t i = 0; i < series.front()->size() / 2; ++i) {
            errors->push_back(std::make_shared<std::vector<QUIL::Variant>>(1, QUIL::Variant(L"stale")));
        }
        merger.AddArray(errors, static_cast<int>(series.size()) + 1, true);
    }
    QUIL::RowTable destination;
    if (merger.Merge(destination) != S_OK) {
        state.SkipWithError("the merge failed");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        feed.Feed(merger, refresh.live, refresh.points);
        merger.Merge(destination);
        state.SetIterationTime(SecondsSince(start));
    }
    state.counters["rows"] = static_cast<double>(destination->size());
}

// The refresh after as many new points in every series as share of its rows, the same days in each; the
// series are put back and merged in full before each, untimed.
void RunRebuild(benchmark::State& state, const Shape& shape, bool incremental, double share) {
    auto& series = SharedSeries(shape);
    std::vector<std::size_t> sizes;
    std::vector<QUIL::Row> lasts;
    for (const QUIL::RowTable& rows : series) {
        sizes.push_back(rows->size());
        lasts.push_back(rows->back());
    }
    const int points = static_cast<int>(share * static_cast<double>(sizes.front()));
    CLumvarElementMerger merger(Tools::NullBlank, true, 0, false, false, 0, 0, false, false);
    for (std::size_t k = 0; k < series.size(); ++k) {
        merger.AddArray(series[k], static_cast<int>(k) + 1, false);
    }
    const double newest = series.front()->back()->front().date;
    QUIL::RowTable destination;
    for (auto _ : state) {
        for (std::size_t k = 0; k < series.size(); ++k) {
            series[k]->resize(sizes[k]);
        }
        merger.SetIncrementalRefresh(false);  // forgets the record: the next merge is a full one
        merger.SetIncrementalRefresh(incremental);
        merger.Merge(destination);
        for (int i = 1; i <= points; ++i) {
            for (std::size_t k = 0; k < series.size(); ++k) {
                QUIL::Row point = MakePoint(newest + i, shape.columns, i);
                merger.AddRow(point, static_cast<int>(k) + 1, false, false, nullptr, nullptr);
            }
        }
        const auto start = Clock::now();
        merger.Merge(destination);
        state.SetIterationTime(SecondsSince(start));
    }
    state.counters["rows"] = static_cast<double>(destination->size());
    for (std::size_t k = 0; k < series.size(); ++k) {
        series[k]->resize(sizes[k]);
        series[k]->back() = lasts[k];
    }
}

void Register(const std::string& name, const RefreshCase& refresh) {
    auto* registered = benchmark::RegisterBenchmark(
        name.c_str(), [refresh](benchmark::State& state) { RunRefresh(state, refresh); });
    registered->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (refresh.incremental && refresh.live != Live::Direct) {
        registered->Iterations(kRefreshes);  // a fixed number, so that the series grow by little
    }
}

}  // namespace

void RegisterRefreshBenchmarks() {
    const struct {
        Tools::TypeNull rule;
        const char* name;
    } kRules[] = {{Tools::NullBlank, "blank"}, {Tools::NullPreviousValue, "previous"}};
    const struct {
        Live live;
        int points;
        const char* name;
    } kLive[] = {{Live::Add, 1, "add1"},
                 {Live::Add, 3, "add3"},
                 {Live::Update, 1, "update1"},
                 {Live::Update, 3, "update3"}};
    for (const Shape& shape : {Shape{10, 1000000, 1}, Shape{2, 1000000, 5}}) {
        const std::string size = Describe(shape);
        for (const auto& rule : kRules) {
            for (const bool ascending : {false, true}) {
                for (const auto& live : kLive) {
                    for (const bool incremental : {false, true}) {
                        Register(
                            std::string("refresh/") + (incremental ? "incremental/" : "full/") + rule.name +
                                (ascending ? "/oldest/" : "/newest/") + size + "/" + live.name,
                            RefreshCase{shape, incremental, rule.rule, ascending, live.live, live.points});
                    }
                }
            }
        }
        for (const bool incremental : {false, true}) {
            RefreshCase refresh{shape, incremental, Tools::NullBlank, false, Live::Add, 1};
            refresh.fills = true;
            Register(std::string("refresh/") + (incremental ? "incremental" : "full") + "/fills/newest/" +
                         size + "/add1",
                     refresh);
        }
        for (const bool ascending : {false, true}) {
            for (const bool incremental : {false, true}) {
                RefreshCase refresh{shape, incremental, Tools::NullBlank, ascending, Live::Add, 1};
                refresh.errors = true;
                Register(std::string("refresh/") + (incremental ? "incremental" : "full") + "/errors/" +
                             (ascending ? "oldest/" : "newest/") + size + "/add1",
                         refresh);
            }
        }
        for (const int percent : {10, 25, 50, 100}) {
            for (const bool incremental : {false, true}) {
                const Shape rebuilt{shape.series, shape.rows / 10, shape.columns};
                const std::string name = std::string("refresh/") + (incremental ? "incremental" : "full") +
                                         "/blank/newest/" + Describe(rebuilt) + "/rebuild" +
                                         std::to_string(percent);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [rebuilt, incremental, percent](benchmark::State& state) {
                                                 RunRebuild(state, rebuilt, incremental, percent / 100.0);
                                             })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
        for (const bool incremental : {false, true}) {
            Register(std::string("refresh/") + (incremental ? "fallback" : "full") + "/blank/newest/" + size +
                         "/direct",
                     RefreshCase{shape, incremental, Tools::NullBlank, false, Live::Direct, 1});
        }
    }
}

}  // namespace bench
