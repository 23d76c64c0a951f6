// Every string allocation of a merge, a live append and a mix merge fails in turn: each run either
// completes or throws the cells' VariantError, leaves only whole rows in every table, and leaves the
// merger usable. Leaks are caught by LeakSanitizer in the sanitizer build.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "merger_peer.h"
#include "quil/element_merge.h"
#include "tables.h"

#if QUIL_STANDIN_PLATFORM

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::Render;
using Testing::Table;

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

// A scenario made afresh for every run, so that each run starts from the same state.
class IScenario {
public:
    virtual ~IScenario() = default;
    // The operations that meet the armed failure.
    virtual void Run() = 0;
    // After a run, with the failure disarmed: the tables and the merger are sound (threw tells whether
    // the run ended in the failure).
    virtual void Check(bool threw) = 0;
};

// Runs a fresh scenario with the nth string allocation failing, for n = 1, 2, ... until a run no longer
// reaches the nth allocation (the armed failure outlives it). Returns the number of runs.
unsigned FailEachAllocationInTurn(const std::function<std::unique_ptr<IScenario>()>& makeScenario) {
    constexpr unsigned kMaxRuns = 5000;
    for (unsigned n = 1; n <= kMaxRuns; ++n) {
        SCOPED_TRACE("string allocation " + std::to_string(n) + " fails");
        const std::unique_ptr<IScenario> scenario = makeScenario();
        ArmStringAllocationFailure(n);
        bool threw = false;
        try {
            scenario->Run();
        } catch (const VariantError& error) {
            threw = true;
            EXPECT_EQ(error.Error(), E_OUTOFMEMORY);
        }
        BSTR probe = SysAllocString(L"probe");
        const bool outlived = probe == nullptr;  // the run made fewer than n allocations
        ArmStringAllocationFailure(0);
        SysFreeString(probe);
        scenario->Check(threw);
        if (outlived || ::testing::Test::HasFatalFailure()) {
            return n;
        }
    }
    ADD_FAILURE() << "the scenario never stopped allocating";
    return kMaxRuns;
}

// ---------------------------------------------------------------------------------------------------
// Merges: header rows, text cells and fillers, an error array between two series, a merge and a later
// merge.

struct MergeCase {
    const char* name;
    Tools::TypeNull typeNull;
    bool mergeByDate;
    bool ascending;
    bool keepFirstRows;
    int rowLimit;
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
    // reference: the destination a run without failures leaves, and the widths of its rows.
    CMergeScenario(const MergeCase& c, std::vector<std::string> reference, std::set<std::size_t> widths)
        : m_merger(MakeMerger(c)),
          m_prices(PriceSeries()),
          m_notes(NoteSeries()),
          m_errors(Errors()),
          m_reference(std::move(reference)),
          m_widths(std::move(widths)) {
        Register(m_merger, m_prices, m_errors, m_notes);
    }

    static CLumvarElementMerger MakeMerger(const MergeCase& c) {
        return CLumvarElementMerger(c.typeNull, c.mergeByDate, 0, c.ascending, c.keepFirstRows, c.rowLimit,
                                    /*nbHeaderRows=*/1, /*blankDateTitle=*/true, /*noDateColumn=*/false);
    }

    static void Register(CLumvarElementMerger& merger, RowTable& prices, RowTable& errors, RowTable& notes) {
        ASSERT_EQ(merger.AddArray(prices, 1, false), S_OK);
        ASSERT_EQ(merger.AddArray(errors, 2, true), S_OK);
        ASSERT_EQ(merger.AddArray(notes, 3, false), S_OK);
    }

    // The first merge takes the header rows off the arrays; the second is a later merge.
    void Run() override {
        m_merger.Merge(m_destination);
        m_merger.Merge(m_destination);
    }

    std::vector<std::string> Rendered() { return Render(LumvarElementMergerPeer::DestArray(m_merger)); }
    std::set<std::size_t> Widths() { return WidthsOf(LumvarElementMergerPeer::DestArray(m_merger)); }

    void Check(bool threw) override {
        ExpectWholeRows();
        if (!threw) {
            EXPECT_EQ(Rendered(), m_reference);
            return;
        }
        // Merging again copes with whatever the failure left.
        EXPECT_NO_THROW(m_merger.Merge(m_destination));
        ExpectWholeRows();
        // Emptied through its own operations, the merger merges fresh arrays as if nothing had failed.
        EXPECT_EQ(m_merger.CleanTDataArray(), S_OK);
        m_merger.CleanHeaderArray();
        m_merger.CleanDestArray();
        RowTable prices = PriceSeries();
        RowTable errors = Errors();
        RowTable notes = NoteSeries();
        Register(m_merger, prices, errors, notes);
        Run();
        EXPECT_EQ(Rendered(), m_reference);
    }

private:
    void ExpectWholeRows() {
        // A destination row either has all its error cells or none yet (the error array is two wide).
        std::set<std::size_t> widths;
        for (const std::size_t width : m_widths) {
            widths.insert({width, width - 2});
        }
        EXPECT_EQ(BrokenRow(LumvarElementMergerPeer::DestArray(m_merger), widths), "") << "destination";
        EXPECT_EQ(BrokenRow(LumvarElementMergerPeer::HeaderArray(m_merger), widths), "") << "header rows";
        EXPECT_EQ(BrokenRow(m_prices, {2}), "") << "prices";
        EXPECT_EQ(BrokenRow(m_notes, {2}), "") << "notes";
        EXPECT_EQ(BrokenRow(m_errors, {1, 2}), "") << "errors";
    }

    CLumvarElementMerger m_merger;
    RowTable m_prices;
    RowTable m_notes;
    RowTable m_errors;
    RowTable m_destination;
    std::vector<std::string> m_reference;
    std::set<std::size_t> m_widths;
};

TEST(AllocationFailureTest, MergeCompletesOrThrowsAndLeavesWholeRows) {
    const MergeCase kCases[] = {
        {"by date, #N/A fill", Tools::NullNA, true, false, false, 0},
        {"by date, previous value, oldest two kept", Tools::NullPreviousValue, true, true, true, 2},
        {"by date, common dates, newest two", Tools::NullCommonDatesOnly, true, false, false, 2},
        {"side by side", Tools::NullBlank, false, true, false, 0},
    };
    for (const MergeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CMergeScenario clean(c, {}, {});
        clean.Run();
        const std::vector<std::string> reference = clean.Rendered();
        const std::set<std::size_t> widths = clean.Widths();
        ASSERT_FALSE(reference.empty());
        const unsigned runs =
            FailEachAllocationInTurn([&] { return std::make_unique<CMergeScenario>(c, reference, widths); });
        EXPECT_GT(runs, 10u);  // the scenario does allocate: every text cell is copied
    }
}

// ---------------------------------------------------------------------------------------------------
// Live rows: the days before a new point filled with texts or repeated text values, a holiday calendar
// asked about each day, the series kept within the row limit.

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
        m_calendars.insert(calendar == nullptr ? L"<null>" : std::wstring(calendar, SysStringLen(calendar)));
        return date != 12;
    }
    std::set<std::wstring> m_calendars;
};

class CLiveScenario : public IScenario {
public:
    CLiveScenario(const LiveCase& c, std::vector<std::string> reference)
        : m_merger(c.typeNull, true, 0, false, c.keepFirstRows, c.rowLimit, 0, false, false),
          m_series(Table({{Date(10), L"a", L"b"}})),
          m_point(Testing::MakeRow({Date(14), L"c", L"d"})),
          m_calendar(SysAllocString(L"XEX1")),
          m_reference(std::move(reference)) {
        EXPECT_EQ(m_merger.AddArray(m_series, 1, false), S_OK);
    }
    ~CLiveScenario() override { SysFreeString(m_calendar); }

    void Run() override {
        EXPECT_EQ(
            m_merger.AddRow(m_point, 1, /*fillGaps=*/true, /*useHolidays=*/true, m_calendar, &m_holidays),
            S_OK);
    }

    std::vector<std::string> Rendered() const { return Render(m_series); }

    void Check(bool threw) override {
        EXPECT_EQ(BrokenRow(m_series, {3}), "");
        // The library worked on its own copy of the caller's string, which it left alone.
        for (const std::wstring& calendar : m_holidays.m_calendars) {
            EXPECT_EQ(calendar, L"XEX1");
        }
        EXPECT_EQ(std::wstring(m_calendar, SysStringLen(m_calendar)), L"XEX1");
        if (threw) {
            // The rows filled before the failure stay, so the same point again fills the rest.
            Run();
        }
        EXPECT_EQ(Rendered(), m_reference);
        RowTable destination;
        EXPECT_EQ(m_merger.Merge(destination), S_OK);
        EXPECT_EQ(BrokenRow(destination, {3}), "");
    }

private:
    CLumvarElementMerger m_merger;
    RowTable m_series;
    Row m_point;
    BSTR m_calendar;
    CRecordingCalendar m_holidays;
    std::vector<std::string> m_reference;
};

TEST(AllocationFailureTest, LiveRowCompletesOrThrowsAndLeavesWholeRows) {
    const LiveCase kCases[] = {
        {"#N/A fill", Tools::NullNA, 0, false},
        {"previous value", Tools::NullPreviousValue, 0, false},
        {"next value, newest three kept", Tools::NullNextValue, 3, false},
        {"#N/A fill, oldest four kept", Tools::NullNA, 4, true},
    };
    for (const LiveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CLiveScenario clean(c, {});
        clean.Run();
        const std::vector<std::string> reference = clean.Rendered();
        EXPECT_GT(FailEachAllocationInTurn([&] { return std::make_unique<CLiveScenario>(c, reference); }),
                  3u);
    }
}

// ---------------------------------------------------------------------------------------------------
// The mix merger: a subscription's text values collected at their positions, then merged.

class CTextSubscription : public IMergeSymbolSubscription {
public:
    CTextSubscription() : m_symbol(L"ACME") {
        m_values.emplace(CSmartString(L"ASK"), Variant(L"unplaced"));
        m_values.emplace(CSmartString(L"BID"), Variant(L"bid"));
        m_values.emplace(CSmartString(L"LAST"), Variant(L"last"));
    }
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

class CMixScenario : public IScenario {
public:
    CMixScenario() {
        m_merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
        m_merger.AddSymbolFieldPositions(L"ACME", L"LAST", 4, 2);
        m_merger.AddSymbolFieldPositions(L"ACME", L"BID", 3, 3);
        m_merger.AddSymbolFieldPositions(L"MSFT", L"LAST", 2, 2);
        m_values[{0, 0}] = Variant(L"kept");
    }

    void Run() override {
        m_merger.GetValuesAndPositionForSymbol(&m_subscription, m_values, /*consume=*/true);
        std::list<IMergeSymbolSubscription*> subscriptions{&m_subscription};
        EXPECT_EQ(m_merger.MergeMixData(nullptr, subscriptions), S_OK);
    }

    void Check(bool threw) override {
        // Each entry is the value collected for it or the one it held before; the copy that failed leaves
        // its target holding the failure, as every failed cell copy does.
        const std::map<std::pair<long, long>, std::string> kComplete = {
            {{0, 0}, "'kept'"}, {{1, 2}, "'last'"}, {{3, 3}, "'bid'"}, {{4, 2}, "'last'"}};
        int failed = 0;
        for (const auto& [position, value] : m_values) {
            ASSERT_EQ(kComplete.count(position), 1u) << position.first << "," << position.second;
            if (IsFailureMark(value)) {
                ++failed;
                continue;
            }
            EXPECT_EQ(Render(value), kComplete.at(position)) << position.first << "," << position.second;
        }
        EXPECT_EQ(failed, threw ? 1 : 0);
        if (!threw) {
            EXPECT_EQ(m_values.size(), kComplete.size());
            EXPECT_TRUE(m_subscription.m_values.empty());
            EXPECT_EQ(m_subscription.m_merges, 1);
            return;
        }
        // The values were not consumed, so collecting them again completes the job.
        EXPECT_EQ(m_subscription.m_values.size(), 3u);
        Run();
        EXPECT_EQ(m_values.size(), kComplete.size());
        EXPECT_TRUE(m_subscription.m_values.empty());
    }

private:
    CMixElementsMerger m_merger;
    CTextSubscription m_subscription;
    std::map<std::pair<long, long>, Variant> m_values;
};

TEST(AllocationFailureTest, MixMergerCompletesOrThrowsAndKeepsWholeValues) {
    EXPECT_GT(FailEachAllocationInTurn([] { return std::make_unique<CMixScenario>(); }), 3u);
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_STANDIN_PLATFORM
