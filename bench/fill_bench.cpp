// Merges by date with the fill settings against the same merges without them, in one binary so that
// their ratios come from one run:
//   by_date_fill/previous/unbounded — the previous-value rule alone (the baseline);
//   by_date_fill/previous/days3     — the same, carried at most 3 days;
//   by_date_fill/previous/business2 — carried at most 2 business days of a calendar of weekends and
//                                      holidays, which the merge asks about the days near each carried point;
//   by_date_fill/series_rules       — every other series carried, the others left empty.
// Each iteration merges the registered series again, as a refresh does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <quil/element_merge.h>

#include "benchmarks.h"

namespace bench {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;
namespace Tools = QUIL::Tools;

// Saturdays and Sundays, and ten holidays a year, looked up the way a caller's calendar would.
class CWeekendsAndHolidays : public QUIL::IVQXHoliday {
public:
    CWeekendsAndHolidays() {
        for (double day = kFirstDay; day < kFirstDay + 3 * 365 * 1000; day += 36.5) {
            m_holidays.push_back(std::floor(day));
        }
    }
    bool IsBusinessDay(BSTR& /*calendar*/, DATE date) override {
        const double weekday = std::fmod(std::floor(date), 7.0);  // day 0 was a Saturday
        if (weekday < 2) {
            return false;
        }
        return !std::binary_search(m_holidays.begin(), m_holidays.end(), std::floor(date));
    }

private:
    std::vector<double> m_holidays;
};

enum class Setting { Unbounded, Days, BusinessDays, SeriesRules };

void RunFill(benchmark::State& state, const Shape& shape, Setting setting) {
    auto& series = SharedSeries(shape);
    CLumvarElementMerger merger(Tools::NullPreviousValue, true, 0, false, false, 0, 0, false, false);
    for (std::size_t k = 0; k < series.size(); ++k) {
        merger.AddArray(series[k], static_cast<int>(k) + 1, false);
        if (setting == Setting::SeriesRules && k % 2 == 1) {
            merger.SetSeriesFillRule(static_cast<int>(k) + 1, Tools::NullBlank);
        }
    }
    CWeekendsAndHolidays calendar;
    if (setting == Setting::Days) {
        merger.SetMaxFillAge(3, Tools::NullNA);
    } else if (setting == Setting::BusinessDays) {
        merger.SetMaxFillAgeInBusinessDays(2, Tools::NullNA, nullptr, &calendar);
    }
    QUIL::RowTable destination;
    for (auto _ : state) {
        if (merger.Merge(destination) != S_OK) {
            state.SkipWithError("the merge failed");
            return;
        }
    }
    const std::size_t cells = destination->size() * QUIL::WidestRow(*destination);
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = static_cast<double>(destination->size());
}

}  // namespace

void RegisterFillBenchmarks(const Shape& shape) {
    const struct {
        Setting setting;
        const char* name;
    } kSettings[] = {{Setting::Unbounded, "previous/unbounded"},
                     {Setting::Days, "previous/days3"},
                     {Setting::BusinessDays, "previous/business2"},
                     {Setting::SeriesRules, "series_rules"}};
    for (const auto& s : kSettings) {
        const std::string name = std::string("by_date_fill/") + s.name + "/" + Describe(shape);
        benchmark::RegisterBenchmark(name.c_str(), [shape, setting = s.setting](benchmark::State& state) {
            RunFill(state, shape, setting);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench
