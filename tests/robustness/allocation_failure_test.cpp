// Every allocation of a scenario fails in turn, once as a string allocation of the platform (SysAlloc*)
// and once as a heap allocation (the global operator new): each run completes or throws out of one
// operation, leaves only whole rows, and running the failed operation and those after it again ends with
// exactly what a run that never failed gives. Leaks are caught by LeakSanitizer in the sanitizer build.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "heap_failure.h"
#include "merge_threads.h"
#include "merger_peer.h"
#include "quil/element_merge.h"
#include "tables.h"

#if QUIL_STANDIN_PLATFORM

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::Render;
using Testing::Table;
using Strings = std::vector<std::string>;

std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

// ---------------------------------------------------------------------------------------------------
// The sweep.

enum class Failure { String, Heap };

std::string NameOf(Failure failure) {
    return failure == Failure::String ? "string" : "heap";
}

void Arm(Failure failure, unsigned nth) {
    if (failure == Failure::String) {
        ArmStringAllocationFailure(nth);
    } else {
        ArmHeapFailure(nth);
    }
}

// Disarms the failure armed at the nth allocation; true when it struck.
bool Disarm(Failure failure, unsigned nth) {
    if (failure == Failure::Heap) {
        return DisarmHeapFailure();
    }
    // A failure that has not struck yet strikes within the next nth allocations.
    bool struck = true;
    for (unsigned i = 0; i < nth && struck; ++i) {
        BSTR probe = SysAllocString(L"probe");
        struck = probe != nullptr;
        SysFreeString(probe);
    }
    ArmStringAllocationFailure(0);
    return struck;
}

// What a failed copy leaves in its target cell.
bool IsFailureMark(const VARIANT& cell) {
    return cell.vt == VT_ERROR && cell.scode == E_OUTOFMEMORY;
}

// Describes the first row of table that is not whole: an empty handle, a row holding the mark of a failed
// copy, or a row whose width is none of widths. Empty when every row is whole.
std::string BrokenRow(const RowTable& table, const std::set<std::size_t>& widths) {
    for (std::size_t i = 0; i < table->size(); ++i) {
        const Row& row = (*table)[i];
        if (!row) {
            return "row " + std::to_string(i) + " is an empty handle";
        }
        for (const Variant& cell : *row) {
            if (IsFailureMark(cell)) {
                return "row " + std::to_string(i) + " holds a failed copy: " + Render(row);
            }
        }
        if (!widths.contains(row->size())) {
            return "row " + std::to_string(i) + " is cut short or overlong: " + Render(row);
        }
    }
    return "";
}

std::set<std::size_t> WidthsOf(const RowTable& table) {
    std::set<std::size_t> widths;
    for (const Row& row : *table) {
        widths.insert(row->size());
    }
    return widths;
}

// One operation of a scenario.
struct CStep {
    std::string name;
    std::function<void()> run;
    // An exception out of it leaves Kept() as it was before it.
    bool keepsStateOnFailure;
};

// A scenario made afresh for every run, so that each run starts from the same state.
class IScenario {
public:
    virtual ~IScenario() = default;
    // The operations, in order.
    virtual std::vector<CStep> Steps() = 0;
    // What a step that keeps its state on failure leaves unchanged. Makes no string allocation.
    virtual Strings Kept() = 0;
    // Everything the operations build, compared with a run that never failed.
    virtual Strings Result() = 0;
    // The tables hold whole rows only, and the caller's objects are untouched.
    virtual void ExpectSound() {}
};

using ScenarioFactory = std::function<std::unique_ptr<IScenario>()>;

// Runs one step while the failure is armed. True when it threw the failure's exception, which is
// recorded in error (the code of a VariantError, E_OUTOFMEMORY for std::bad_alloc); any other exception
// is recorded as E_FAIL.
bool ThrewFailure(const CStep& step, HRESULT& error) {
    try {
        step.run();
        return false;
    } catch (const VariantError& failure) {
        error = failure.Error();
    } catch (const std::bad_alloc&) {
        error = E_OUTOFMEMORY;
    } catch (...) {
        error = E_FAIL;
    }
    return true;
}

// The failures the running test has reported so far.
int FailureCount() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

struct CSweep {
    unsigned runs = 0;
    unsigned failures = 0;  // the runs in which a step threw
};

// The Result() of a fresh scenario whose steps all run without failure.
Strings CleanResult(const ScenarioFactory& makeScenario) {
    const std::unique_ptr<IScenario> clean = makeScenario();
    for (const CStep& step : clean->Steps()) {
        step.run();
    }
    return clean->Result();
}

// After steps[failed] threw error: the failure was an allocation's, the tables are sound, a step that
// promises it left Kept() as before, and the failed step and those after it run again.
void ExpectRecovery(IScenario& scenario, const std::vector<CStep>& steps, std::size_t failed, HRESULT error,
                    const Strings& before) {
    EXPECT_EQ(error, E_OUTOFMEMORY);
    scenario.ExpectSound();
    if (steps[failed].keepsStateOnFailure) {
        EXPECT_EQ(scenario.Kept(), before);
    }
    for (std::size_t i = failed; i < steps.size(); ++i) {
        steps[i].run();
    }
}

// Runs a fresh scenario with its nth allocation of the given kind failing, for n = 1, 2, ... until a run
// no longer reaches the nth. After each failure: the tables are sound, a step that promises it left
// Kept() as it was, and the failed step and those after it, run again without failure, end with exactly
// the Result() of a run that never failed.
CSweep SweepFailures(Failure failure, const ScenarioFactory& makeScenario) {
    const Strings reference = CleanResult(makeScenario);
    constexpr unsigned kMaxRuns = 20000;
    const int failuresBefore = FailureCount();
    CSweep sweep;
    for (unsigned n = 1; n <= kMaxRuns; ++n) {
        SCOPED_TRACE(NameOf(failure) + " allocation " + std::to_string(n) + " fails");
        const std::unique_ptr<IScenario> scenario = makeScenario();
        const std::vector<CStep> steps = scenario->Steps();
        std::size_t failed = steps.size();
        Strings before;
        HRESULT error = S_OK;
        Arm(failure, n);
        for (std::size_t i = 0; i < steps.size() && failed == steps.size(); ++i) {
            if (steps[i].keepsStateOnFailure) {
                const CHeapFailurePause pause;
                before = scenario->Kept();
            }
            if (ThrewFailure(steps[i], error)) {
                failed = i;
            }
        }
        const bool struck = Disarm(failure, n);
        ++sweep.runs;
        if (failed == steps.size()) {
            EXPECT_EQ(scenario->Result(), reference) << "the failure was absorbed, but not without trace";
            if (!struck) {
                return sweep;  // the run made fewer than n allocations
            }
            continue;
        }
        ++sweep.failures;
        SCOPED_TRACE("the failure left " + steps[failed].name);
        EXPECT_TRUE(struck);
        ExpectRecovery(*scenario, steps, failed, error, before);
        EXPECT_EQ(scenario->Result(), reference);
        scenario->ExpectSound();
        if (FailureCount() != failuresBefore) {
            return sweep;  // one broken run tells the story; the next ones would repeat it
        }
    }
    ADD_FAILURE() << "the scenario never stopped allocating";
    return sweep;
}

// Sweeps both kinds of failure; each scenario does meet some of both.
void SweepBoth(const ScenarioFactory& makeScenario) {
    for (const Failure failure : {Failure::String, Failure::Heap}) {
        SCOPED_TRACE(NameOf(failure) + " allocations");
        const CSweep sweep = SweepFailures(failure, makeScenario);
        EXPECT_GT(sweep.failures, 2u);
    }
}

void Append(Strings& to, const std::string& title, const Strings& rows) {
    to.push_back(title);
    to.insert(to.end(), rows.begin(), rows.end());
}

// ---------------------------------------------------------------------------------------------------
// Merges: header rows, text cells and fillers, an error array between two series; a first merge, a live
// point with the days before it filled, a corrected newest point, a later merge.

struct MergeCase {
    const char* name;
    Tools::TypeNull typeNull;
    bool mergeByDate;
    bool ascending;
    bool keepFirstRows;
    int rowLimit;
    bool noDateColumn;
};

RowTable PriceSeries() {
    return Table({{L"Date", L"Price"}, {Date(1), L"a"}, {Date(2), L"b"}, {Date(4), L"c"}});
}
RowTable NoteSeries() {
    return Table({{L"Date", L"Note"}, {Date(2), L"x"}, {Date(3), L"y"}});
}
RowTable Errors() {
    return Table({{L"Errors"}, {L"late"}, {L"stale", L"twice"}});
}

class CMergeScenario : public IScenario {
public:
    // widths: the widths of the destination rows of a run without failures.
    CMergeScenario(const MergeCase& c, std::set<std::size_t> widths)
        : m_merger(c.typeNull, c.mergeByDate, 0, c.ascending, c.keepFirstRows, c.rowLimit,
                   /*nbHeaderRows=*/1, /*blankDateTitle=*/true, c.noDateColumn),
          m_prices(PriceSeries()),
          m_notes(NoteSeries()),
          m_errors(Errors()),
          m_point(Testing::MakeRow({Date(6), L"e"})),
          m_correction(Testing::MakeRow({Date(3), L"z"})),
          m_widths(std::move(widths)) {
        EXPECT_EQ(m_merger.AddArray(m_prices, 1, false), S_OK);
        EXPECT_EQ(m_merger.AddArray(m_errors, 2, true), S_OK);
        EXPECT_EQ(m_merger.AddArray(m_notes, 3, false), S_OK);
    }

    std::vector<CStep> Steps() override {
        return {
            {"the first merge", [this] { m_merger.Merge(m_destination); }, true},
            {"a live point", [this] { m_merger.AddRow(m_point, 1, true, false, nullptr, nullptr); }, false},
            {"a corrected point", [this] { m_merger.UpdateLastRow(m_correction, 3); }, true},
            {"a later merge", [this] { m_merger.Merge(m_destination); }, true},
        };
    }

    Strings Kept() override {
        Strings kept;
        Append(kept, "prices", Render(m_prices));
        Append(kept, "errors", Render(m_errors));
        Append(kept, "notes", Render(m_notes));
        Append(kept, "header rows", Render(LumvarElementMergerPeer::HeaderArray(m_merger)));
        return kept;
    }

    Strings Result() override {
        Strings result = Kept();
        Append(result, "destination", Render(LumvarElementMergerPeer::DestArray(m_merger)));
        result.push_back("handed out: " +
                         YesNo(m_destination == LumvarElementMergerPeer::DestArray(m_merger)));
        return result;
    }

    RowTable Destination() { return LumvarElementMergerPeer::DestArray(m_merger); }

    void ExpectSound() override {
        // A destination row either has all its error cells or none yet (the error array is two wide).
        std::set<std::size_t> widths;
        for (const std::size_t width : m_widths) {
            widths.insert({width, width - 2});
        }
        EXPECT_EQ(BrokenRow(Destination(), widths), "") << "destination";
        EXPECT_EQ(BrokenRow(LumvarElementMergerPeer::HeaderArray(m_merger), widths), "") << "header rows";
        EXPECT_EQ(BrokenRow(m_prices, {2}), "") << "prices";
        EXPECT_EQ(BrokenRow(m_notes, {2}), "") << "notes";
        EXPECT_EQ(BrokenRow(m_errors, {1, 2}), "") << "errors";
    }

private:
    CLumvarElementMerger m_merger;
    RowTable m_prices;
    RowTable m_notes;
    RowTable m_errors;
    Row m_point;
    Row m_correction;
    RowTable m_destination;
    std::set<std::size_t> m_widths;
};

TEST(AllocationFailureTest, AFailedMergeOrLiveRowIsRetriedToTheSameTable) {
    const MergeCase kCases[] = {
        {"by date, #N/A fill", Tools::NullNA, true, false, false, 0, false},
        {"by date, previous value, oldest two kept", Tools::NullPreviousValue, true, true, true, 2, false},
        {"by date, common dates, newest two", Tools::NullCommonDatesOnly, true, false, false, 2, false},
        {"by date, next value, no date column, oldest first", Tools::NullNextValue, true, true, false, 0,
         true},
        {"side by side, oldest first", Tools::NullBlank, false, true, false, 0, false},
        {"side by side, newest first, zero fill", Tools::NullZero, false, false, false, 0, false},
    };
    for (const MergeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CMergeScenario clean(c, {});
        for (const CStep& step : clean.Steps()) {
            step.run();
        }
        const std::set<std::size_t> widths = WidthsOf(clean.Destination());
        SweepBoth([&] { return std::make_unique<CMergeScenario>(c, widths); });
    }
}

// ---------------------------------------------------------------------------------------------------
// Merges by date on the worker pool, every kth allocation of the workers failing (the calling thread's
// never): a merge that throws left the series as they were and only whole rows, and merging again gives
// the table of a merger that never failed.

// Every merge on four threads, however small, for one scope.
class CFourMergeThreads {
public:
    CFourMergeThreads() : m_threads(GetMergeThreads()), m_threshold(Testing::SetMergeThreadThreshold(0)) {
        SetMergeThreads(4);
    }
    ~CFourMergeThreads() {
        SetMergeThreads(m_threads);
        Testing::SetMergeThreadThreshold(m_threshold);
    }
    CFourMergeThreads(const CFourMergeThreads&) = delete;
    CFourMergeThreads& operator=(const CFourMergeThreads&) = delete;

private:
    unsigned m_threads;
    std::size_t m_threshold;
};

// A series of rows points, a day apart from firstDay but every gap-th day left out, its values text
// every third row.
RowTable LongSeries(int firstDay, int rows, int gap) {
    RowTable series = Testing::EmptyTable();
    for (int day = firstDay; static_cast<int>(series->size()) < rows; ++day) {
        if (day % gap != 0) {
            series->push_back(day % 3 == 0 ? Testing::MakeRow({Date(day), L"t"})
                                           : Testing::MakeRow({Date(day), Variant(day * 0.25)}));
        }
    }
    return series;
}

class CThreadedMergeScenario : public IScenario {
public:
    explicit CThreadedMergeScenario(const MergeCase& c, std::set<std::size_t> widths)
        : m_merger(c.typeNull, true, 0, c.ascending, c.keepFirstRows, c.rowLimit, 0, false, c.noDateColumn),
          m_series{LongSeries(0, 300, 5), LongSeries(40, 250, 7), LongSeries(-20, 280, 11)},
          m_point(Testing::MakeRow({Date(400), L"new"})),
          m_widths(std::move(widths)) {
        for (std::size_t k = 0; k < m_series.size(); ++k) {
            EXPECT_EQ(m_merger.AddArray(m_series[k], static_cast<int>(k) + 1, false), S_OK);
        }
    }

    std::vector<CStep> Steps() override {
        return {
            {"the first merge", [this] { m_merger.Merge(m_destination); }, true},
            {"a live point", [this] { m_merger.AddRow(m_point, 2, false, false, nullptr, nullptr); }, false},
            {"a later merge", [this] { m_merger.Merge(m_destination); }, true},
        };
    }

    Strings Kept() override {
        Strings kept;
        for (const RowTable& series : m_series) {
            Append(kept, "series", Render(series));
        }
        return kept;
    }

    Strings Result() override {
        Strings result = Kept();
        Append(result, "destination", Render(Destination()));
        return result;
    }

    RowTable Destination() { return LumvarElementMergerPeer::DestArray(m_merger); }

    void ExpectSound() override {
        EXPECT_EQ(BrokenRow(Destination(), m_widths), "") << "destination";
        for (const RowTable& series : m_series) {
            EXPECT_EQ(BrokenRow(series, {2}), "") << "series";
        }
    }

private:
    CLumvarElementMerger m_merger;
    std::vector<RowTable> m_series;
    Row m_point;
    RowTable m_destination;
    std::set<std::size_t> m_widths;
};

// Runs a fresh scenario with every kth allocation of the workers failing, for k = 1 to most; after a
// step throws, the failed step and those after it run again without failures and end with the Result()
// of a run that never failed. Returns the allocations that failed.
unsigned SweepWorkerFailures(const ScenarioFactory& makeScenario, unsigned most) {
    const Strings reference = CleanResult(makeScenario);
    const int failuresBefore = FailureCount();
    unsigned struck = 0;
    for (unsigned every = 1; every <= most && FailureCount() == failuresBefore; ++every) {
        SCOPED_TRACE("every " + std::to_string(every) + "th allocation of the workers fails");
        const std::unique_ptr<IScenario> scenario = makeScenario();
        const std::vector<CStep> steps = scenario->Steps();
        std::size_t failed = steps.size();
        Strings before;
        HRESULT error = S_OK;
        ArmOtherThreadsHeapFailures(every);
        for (std::size_t i = 0; i < steps.size() && failed == steps.size(); ++i) {
            if (steps[i].keepsStateOnFailure) {
                before = scenario->Kept();
            }
            if (ThrewFailure(steps[i], error)) {
                failed = i;
            }
        }
        struck += DisarmOtherThreadsHeapFailures();
        if (failed != steps.size()) {
            SCOPED_TRACE("the failure left " + steps[failed].name);
            ExpectRecovery(*scenario, steps, failed, error, before);
        }
        EXPECT_EQ(scenario->Result(), reference);
        scenario->ExpectSound();
    }
    return struck;
}

TEST(AllocationFailureTest, AMergeWhoseWorkerFailsAnAllocationIsRetriedToTheSameTable) {
    const MergeCase kCases[] = {
        {"#N/A fill", Tools::NullNA, true, false, false, 0, false},
        {"previous value, oldest first", Tools::NullPreviousValue, true, true, false, 0, false},
        {"common dates, newest 100", Tools::NullCommonDatesOnly, true, false, false, 100, false},
        {"next value, oldest 150 kept, no date column", Tools::NullNextValue, true, false, true, 150, true},
    };
    const CFourMergeThreads threads;
    unsigned struck = 0;
    for (const MergeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CThreadedMergeScenario clean(c, {});
        for (const CStep& step : clean.Steps()) {
            step.run();
        }
        const std::set<std::size_t> widths = WidthsOf(clean.Destination());
        struck +=
            SweepWorkerFailures([&] { return std::make_unique<CThreadedMergeScenario>(c, widths); }, 120);
    }
    // The workers do take part: hundreds of their allocations failed, each merge retried to the same table.
    EXPECT_GT(struck, 255u);
}

// ---------------------------------------------------------------------------------------------------
// Live rows: the days before a new point filled with texts or repeated text values, a holiday calendar
// asked about each day, the series kept within the row limit; then the point corrected and a merge.

struct LiveCase {
    const char* name;
    Tools::TypeNull typeNull;
    int rowLimit;
    bool keepFirstRows;
};

// Refuses day 12 and records the calendar string it is asked with.
class CRecordingCalendar : public IVQXHoliday {
public:
    bool IsBusinessDay(BSTR& calendar, DATE date) override {
        const CHeapFailurePause pause;  // the record is the test's, not the library's
        m_calendars.insert(calendar == nullptr ? L"<null>" : std::wstring(calendar, SysStringLen(calendar)));
        return date != 12;
    }
    std::set<std::wstring> m_calendars;
};

class CLiveScenario : public IScenario {
public:
    explicit CLiveScenario(const LiveCase& c)
        : m_merger(c.typeNull, true, 0, false, c.keepFirstRows, c.rowLimit, 0, false, false),
          m_series(Table({{Date(10), L"a", L"b"}})),
          m_point(Testing::MakeRow({Date(14), L"c", L"d"})),
          m_correction(Testing::MakeRow({Date(14), L"e", L"f"})),
          m_calendar(SysAllocString(L"XEX1")) {
        EXPECT_EQ(m_merger.AddArray(m_series, 1, false), S_OK);
    }
    ~CLiveScenario() override { SysFreeString(m_calendar); }
    CLiveScenario(const CLiveScenario&) = delete;
    CLiveScenario& operator=(const CLiveScenario&) = delete;

    std::vector<CStep> Steps() override {
        return {
            // The rows filled before a failure stay, so the same point again fills the rest.
            {"a new point",
             [this] {
                 m_merger.AddRow(m_point, 1, /*fillGaps=*/true, /*useHolidays=*/true, m_calendar,
                                 &m_holidays);
             },
             false},
            {"a corrected point", [this] { m_merger.UpdateLastRow(m_correction, 1); }, true},
            {"a merge", [this] { m_merger.Merge(m_destination); }, true},
        };
    }

    Strings Kept() override { return Render(m_series); }

    Strings Result() override {
        Strings result = Kept();
        Append(result, "destination", m_destination ? Render(m_destination) : Strings{"<none>"});
        return result;
    }

    void ExpectSound() override {
        EXPECT_EQ(BrokenRow(m_series, {3}), "");
        EXPECT_EQ(BrokenRow(LumvarElementMergerPeer::DestArray(m_merger), {3}), "");
        // The library worked on its own copy of the caller's string, which it left alone.
        for (const std::wstring& calendar : m_holidays.m_calendars) {
            EXPECT_EQ(calendar, L"XEX1");
        }
        EXPECT_EQ(std::wstring(m_calendar, SysStringLen(m_calendar)), L"XEX1");
    }

private:
    CLumvarElementMerger m_merger;
    RowTable m_series;
    Row m_point;
    Row m_correction;
    BSTR m_calendar;
    CRecordingCalendar m_holidays;
    RowTable m_destination;
};

TEST(AllocationFailureTest, AFailedLiveRowIsRetriedToTheSameSeries) {
    const LiveCase kCases[] = {
        {"#N/A fill", Tools::NullNA, 0, false},
        {"previous value", Tools::NullPreviousValue, 0, false},
        {"next value, newest three kept", Tools::NullNextValue, 3, false},
        {"#N/A fill, oldest four kept", Tools::NullNA, 4, true},
    };
    for (const LiveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SweepBoth([&] { return std::make_unique<CLiveScenario>(c); });
    }
}

// A table frees a block of its storage when its last row leaves it and allocates one when a row enters a
// full one, so at some sizes a row going out and one coming in cost an allocation.
TEST(AllocationFailureTest, ALiveRowThatCannotBeStoredLosesNoRow) {
    for (int size = 1; size <= 70; ++size) {
        SCOPED_TRACE("a full series of " + std::to_string(size) + " rows");
        CLumvarElementMerger merger(Tools::NullBlank, true, 0, false, false, /*rowLimit=*/size, 0, false,
                                    false);
        RowTable series = Testing::EmptyTable();
        for (int day = 0; day < size; ++day) {
            series->push_back(Testing::MakeRow({Date(day)}));
        }
        ASSERT_EQ(merger.AddArray(series, 1, false), S_OK);
        const Strings before = Render(series);
        Row point = Testing::MakeRow({Date(size)});
        Row correction = Testing::MakeRow({Date(size + 0.5)});

        // The oldest row makes room for the new one, and stays when the new one cannot be stored.
        bool threw = false;
        ArmHeapFailure(1);
        try {
            merger.AddRow(point, 1, false, false, nullptr, nullptr);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        DisarmHeapFailure();
        if (threw) {
            EXPECT_EQ(Render(series), before);
            continue;
        }
        EXPECT_EQ(series->size(), static_cast<std::size_t>(size));
        EXPECT_EQ(series->back(), point);

        // Replacing the newest row allocates nothing, so nothing can fail half way.
        ArmHeapFailure(1);
        HRESULT updated = E_FAIL;
        try {
            updated = merger.UpdateLastRow(correction, 1);
        } catch (const std::bad_alloc&) {
            updated = E_OUTOFMEMORY;
        }
        EXPECT_FALSE(DisarmHeapFailure());
        EXPECT_EQ(updated, S_OK);
        EXPECT_EQ(series->back(), correction);
    }
}

// ---------------------------------------------------------------------------------------------------
// The mix merger: positions recorded, a subscription's text values collected at them, then merged.

class CTextSubscription : public IMergeSymbolSubscription {
public:
    explicit CTextSubscription(const wchar_t* symbol) : m_symbol(symbol) {}
    void GetFieldValues(std::map<CSmartString, Variant>** values) override { *values = &m_values; }
    const CSmartString& GetSymbol() override { return m_symbol; }
    HRESULT MergeData(std::map<CSmartString, std::list<CPosition>>& /*positions*/,
                      SAFEARRAY* /*target*/) override {
        ++m_merges;
        return S_OK;
    }

    std::map<CSmartString, Variant> m_values;
    int m_merges = 0;

private:
    CSmartString m_symbol;
};

std::string Narrow(const CSmartString& text) {
    std::string narrow;
    for (std::size_t i = 0; i < text.Length(); ++i) {
        narrow += static_cast<char>(text[i]);
    }
    return narrow;
}

std::string Render(const std::list<CPosition>& positions) {
    std::string text;
    for (const CPosition& position : positions) {
        text += " (" + std::to_string(position.GetRow()) + "," + std::to_string(position.GetCol()) + ")";
    }
    return text;
}

class CMixScenario : public IScenario {
public:
    CMixScenario() : m_subscription(L"ACME"), m_suffixed(L"ACME@XEX1"), m_unrecorded(L"NONE") {
        m_subscription.m_values.emplace(CSmartString(L"ASK"), Variant(L"unplaced"));
        m_subscription.m_values.emplace(CSmartString(L"BID"), Variant(L"bid"));
        m_subscription.m_values.emplace(CSmartString(L"LAST"), Variant(L"last"));
        m_values[{0, 0}] = Variant(L"kept");
    }

    std::vector<CStep> Steps() override {
        return {
            {"the first position", [this] { m_merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2); },
             true},
            {"a second position", [this] { m_merger.AddSymbolFieldPositions(L"ACME", L"LAST", 4, 2); }, true},
            {"a second field", [this] { m_merger.AddSymbolFieldPositions(L"ACME", L"BID", 3, 3); }, true},
            {"a second symbol", [this] { m_merger.AddSymbolFieldPositions(L"MSFT", L"LAST", 2, 2); }, true},
            // The values were not consumed when a copy failed, so collecting them again completes the job.
            {"collecting the values",
             [this] { m_merger.GetValuesAndPositionForSymbol(&m_subscription, m_values, /*consume=*/true); },
             false},
            // The subscriptions called before a failure have written their values: not undone.
            {"the merge",
             [this] {
                 std::list<IMergeSymbolSubscription*> subscriptions{&m_subscription, &m_suffixed};
                 m_merged = m_merger.MergeMixData(nullptr, subscriptions);
             },
             false},
            {"reading positions", [this] { m_merger.GetSymbolFieldPositions(L"ACME", L"LAST", m_positions); },
             true},
        };
    }

    Strings Kept() override {
        Strings kept;
        // A merger that recorded nothing merges nothing, even for a symbol it does not know.
        std::list<IMergeSymbolSubscription*> unrecorded{&m_unrecorded};
        kept.push_back("unknown symbol merged: " +
                       std::to_string(m_merger.MergeMixData(nullptr, unrecorded)));
        for (const char* symbol : {"ACME", "MSFT"}) {
            for (const char* field : {"ASK", "BID", "LAST"}) {
                std::list<CPosition> positions;
                const HRESULT found = m_merger.GetSymbolFieldPositions(symbol, field, positions);
                kept.push_back(std::string(symbol) + "." + field + ": " + std::to_string(found) +
                               Render(positions));
            }
        }
        for (const auto& [position, value] : m_values) {
            kept.push_back(std::to_string(position.first) + "," + std::to_string(position.second) + " " +
                           Testing::Render(value));
        }
        for (const auto& [field, value] : m_subscription.m_values) {
            kept.push_back("to collect: " + Narrow(field) + " " + Testing::Render(value));
        }
        // A retried merge calls again the subscriptions it called before it failed.
        kept.push_back("merged: " + YesNo(m_subscription.m_merges > 0) + " " +
                       YesNo(m_suffixed.m_merges > 0) + ", result " + std::to_string(m_merged));
        kept.push_back("positions read:" + Render(m_positions));
        return kept;
    }

    Strings Result() override { return Kept(); }

private:
    CMixElementsMerger m_merger;
    CTextSubscription m_subscription;
    CTextSubscription m_suffixed;  // merged with the positions of the symbol before its '@'
    CTextSubscription m_unrecorded;
    std::map<std::pair<long, long>, Variant> m_values;
    std::list<CPosition> m_positions{CPosition(9, 9)};
    HRESULT m_merged = S_FALSE;  // not merged yet
};

TEST(AllocationFailureTest, AFailedMixMergerStepIsRetriedToTheSameValues) {
    SweepBoth([] { return std::make_unique<CMixScenario>(); });
}

// ---------------------------------------------------------------------------------------------------
// The symbol index mergers: a request numbered twice, its symbols replaced, the merger copied and
// assigned.

class CQuoteStream : public IMergeSubscription {};

CSmartStringList ListOf(std::initializer_list<const wchar_t*> texts) {
    CSmartStringList list;
    for (const wchar_t* text : texts) {
        list.push_back(text);
    }
    return list;
}

Strings Render(const CNARQElementsMerger& merger, const std::string& title) {
    Strings rows{title};
    for (const auto& [name, indexes] :
         {std::pair{"symbol ", &merger.GetSymbolIndexes()}, std::pair{"field ", &merger.GetFieldIndexes()}}) {
        for (const auto& [text, numbers] : *indexes) {
            std::string row = name + Narrow(text) + ":";
            for (const int number : numbers) {
                row += " " + std::to_string(number);
            }
            rows.push_back(row);
        }
    }
    std::string unique = "distinct:";
    for (const CSmartString& symbol : const_cast<CNARQElementsMerger&>(merger).GetMergerUniqueSymbolList()) {
        unique += " " + Narrow(symbol);
    }
    rows.push_back(unique);
    return rows;
}

class CSymbolScenario : public IScenario {
public:
    CSymbolScenario() : m_merger(&m_stream), m_assigned(nullptr) {
        m_assigned.Initialize(ListOf({L"OLD"}), ListOf({L"X"}), false, false, false, SIZE{0, 0});
    }

    std::vector<CStep> Steps() override {
        return {
            {"the request",
             [this] {
                 m_merger.Initialize(ListOf({L"ACME", L"MSFT", L"ACME"}), ListOf({L"BID", L"LAST"}), true,
                                     false, true, SIZE{0, 0});
             },
             true},
            {"the request again",
             [this] {
                 m_merger.Initialize(ListOf({L"XEX"}), ListOf({L"BID", L"ASK"}), false, false, false,
                                     SIZE{0, 0});
             },
             true},
            {"new symbols",
             [this] {
                 m_merger.ResetSymbols(ListOf({L"MSFT", L"XEX", L"MSFT"}));
             },
             true},
            {"a copy", [this] { m_copy.emplace(m_merger); }, true},
            // Assignment copies the maps into the existing ones: a failure leaves part of them.
            {"an assignment", [this] { m_assigned = m_merger; }, false},
        };
    }

    Strings Kept() override {
        Strings kept = Render(m_merger, "merger");
        if (m_copy) {
            Append(kept, "copy",
                   Render(*m_copy, "with the stream: " + YesNo(m_copy->GetSubscription() == &m_stream)));
        }
        Append(kept, "assigned",
               Render(m_assigned, "with the stream: " + YesNo(m_assigned.GetSubscription() == &m_stream)));
        return kept;
    }

    Strings Result() override { return Kept(); }

private:
    CQuoteStream m_stream;
    CNARQStreamElementsMerger m_merger;
    CNARQStreamElementsMerger m_assigned;
    std::optional<CNARQStreamElementsMerger> m_copy;
};

TEST(AllocationFailureTest, AFailedIndexMergerStepIsRetriedToTheSameIndexes) {
    // The request's texts are wide strings on the heap; the index mergers make no platform string.
    const CSweep sweep = SweepFailures(Failure::Heap, [] { return std::make_unique<CSymbolScenario>(); });
    EXPECT_GT(sweep.failures, 10u);
}

// ---------------------------------------------------------------------------------------------------
// AddArray's debug line: a replaced id's notice that cannot be made is dropped, never the registration.

TEST(AllocationFailureTest, AReplacedIdsNoticeNeverFailsTheRegistration) {
    std::vector<std::wstring> lines;
    const DebugOutputSink previous = SetOutputDebugStringSink([&lines](const wchar_t* line) {
        const CHeapFailurePause pause;  // the record is the test's
        lines.emplace_back(line);
    });
    for (const Failure failure : {Failure::String, Failure::Heap}) {
        SCOPED_TRACE(NameOf(failure) + " allocations");
        unsigned dropped = 0;
        for (unsigned n = 1;; ++n) {
            SCOPED_TRACE(n);
            CLumvarElementMerger merger(Tools::NullBlank, true, 0, false, false, 0, 0, false, false);
            RowTable first = Table({{Date(1)}});
            RowTable second = Table({{Date(2)}});
            ASSERT_EQ(merger.AddArray(first, 7, false), S_OK);
            lines.clear();
            HRESULT result = E_FAIL;
            bool outOfMemory = false;
            Arm(failure, n);
            try {
                result = merger.AddArray(second, 7, false);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            const bool struck = Disarm(failure, n);
            const RowTable& registered = LumvarElementMergerPeer::Registry(merger).at(7)->rows;
            if (outOfMemory) {
                // Only the new entry's own allocation may fail the call, before anything changed.
                EXPECT_EQ(registered, first);
                continue;
            }
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(registered, second);
            if (lines.empty()) {
                ++dropped;
            } else {
                EXPECT_EQ(lines,
                          std::vector<std::wstring>{L"1-32-6 QUIL::DataProvider::Instrument::"
                                                    L"CLumvarElementMerger::AddArray - [Lumvar]AddArray "
                                                    L"array(Id=7) already exist and will be delete"});
            }
            if (!struck) {
                break;
            }
        }
        EXPECT_GT(dropped, 0u);
    }
    SetOutputDebugStringSink(previous);
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_STANDIN_PLATFORM
