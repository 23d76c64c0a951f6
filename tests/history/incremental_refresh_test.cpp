// The incremental refresh against the full merge: a merger with it and one without, fed the same
// operations on twin copies of the same tables, must show the same destination after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "merger_peer.h"
#include "merger_testing.h"
#include "quil/holiday.h"
#include "quil/merge_threads.h"
#include "table_equality.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::FirstDifference;
using Testing::MakeRow;
using Testing::Table;

Row CopyRow(const Row& row) {
    return std::make_shared<std::vector<Variant>>(*row);
}

RowTable CopyTable(const RowTable& table) {
    auto copy = std::make_shared<std::deque<Row>>();
    for (const Row& row : *table) {
        copy->push_back(CopyRow(row));
    }
    return copy;
}

// Refuses every fifth day.
class CEveryFifthDayOff : public IVQXHoliday {
public:
    bool IsBusinessDay(BSTR& /*calendar*/, DATE date) override {
        return static_cast<long long>(std::floor(date)) % 5 != 0;
    }
};

// How an operation ended: its result, or the kind of exception it raised.
struct COutcome {
    HRESULT result = S_OK;
    std::string exception;
    bool operator==(const COutcome& other) const {
        return result == other.result && exception == other.exception;
    }
};

COutcome OutcomeOf(const std::function<HRESULT()>& operation) {
    COutcome outcome;
    try {
        outcome.result = operation();
    } catch (const std::out_of_range&) {
        outcome.exception = "out_of_range";
    } catch (const VariantError& error) {
        outcome.exception = "VariantError " + std::to_string(error.Error());
    }
    return outcome;
}

// One side of the comparison: a merger, its tables (slot i registered under id i, or not at all), the
// destination it handed out and the destination rows the caller holds.
struct CSide {
    std::optional<CLumvarElementMerger> merger;
    std::vector<RowTable> tables;
    RowTable destination;
    std::vector<Row> held;
    CEveryFifthDayOff calendar;
    std::optional<CLumvarElementMerger> copy;  // one sharing the merger's tables
};

constexpr int kSlots = 4;

// A random scenario: settings, tables and a sequence of operations applied to both sides alike.
class CTwinScenario {
public:
    // errorShare: the chance that a table is registered as an error array.
    explicit CTwinScenario(std::uint64_t seed, double errorShare = 0.05)
        : m_random(seed), m_errorShare(errorShare) {}

    void Run(int operations) {
        ChooseOptions();
        for (CSide* side : {&m_full, &m_incremental}) {
            side->merger.emplace(MakeMerger(m_options));
        }
        m_incremental.merger->SetIncrementalRefresh(true);
        if (Chance(0.3)) {
            for (int slot = 0; slot < kSlots; ++slot) {
                if (Chance(0.5)) {
                    ChangeFillSettings(slot);
                }
            }
            if (Chance(0.7)) {
                ChangeFillSettings(-1);
            }
        }
        for (int slot = 0; slot < kSlots; ++slot) {
            SetTable(slot, MakeSeries());
            if (Chance(0.8)) {
                Register(slot, Chance(m_errorShare));
            }
        }
        for (int i = 0; i < operations && !::testing::Test::HasFailure(); ++i) {
            Step();
            Compare(i);
        }
    }

    int merges = 0;
    int refreshed = 0;  // merges of the incremental side that kept rows of the previous destination
    // Of those, the ones with error arrays registered, by date newest first and side by side.
    int refreshedWithErrorsNewestFirst = 0;
    int refreshedWithErrorsSideBySide = 0;

private:
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    void ChooseOptions() {
        m_options.typeNull = static_cast<Tools::TypeNull>(Between(0, 7));
        m_options.mergeByDate = Chance(0.8);
        m_options.dateColumn = Chance(0.8) ? 0 : 1;
        m_options.ascending = Chance(0.5);
        m_options.keepFirstRows = Chance(0.3);
        m_options.rowLimit = Chance(0.6) ? 0 : Between(1, 8);
        m_options.nbHeaderRows = Chance(0.7) ? 0 : Between(1, 2);
        m_options.blankDateTitle = Chance(0.5);
        m_options.noDateColumn = Chance(0.2);
        m_width = m_options.dateColumn + 1 + Between(1, 3);
    }

    Variant Value() {
        switch (Between(0, 5)) {
            case 0:
                return Variant();
            case 1:
                return Variant((L"t" + std::to_wstring(Between(0, 9))).c_str());
            default:
                return Variant(static_cast<double>(Between(0, 99)));
        }
    }

    // A row of the scenario's width with its date, now and then narrower or without a date.
    Row Point(double day, int width) {
        auto row = std::make_shared<std::vector<Variant>>();
        for (int c = 0; c < width; ++c) {
            if (c == m_options.dateColumn) {
                row->push_back(Chance(0.01) ? Variant(day) : Date(day));
            } else {
                row->push_back(Value());
            }
        }
        return row;
    }

    int PointWidth() { return Chance(0.02) ? Between(1, m_width + 1) : m_width; }

    // Header rows, then mostly increasing days.
    RowTable MakeSeries() {
        RowTable table = std::make_shared<std::deque<Row>>();
        for (int h = 0; h < m_options.nbHeaderRows; ++h) {
            auto title = std::make_shared<std::vector<Variant>>();
            for (int c = 0; c < m_width; ++c) {
                title->emplace_back((L"h" + std::to_wstring(h) + L"." + std::to_wstring(c)).c_str());
            }
            table->push_back(title);
        }
        double day = Between(0, 6);
        const int rows = Chance(0.1) ? 0 : Between(1, 12);
        for (int i = 0; i < rows; ++i) {
            table->push_back(Point(day, PointWidth()));
            day += Chance(0.05) ? Between(-2, 0) : Between(1, 3);
        }
        return table;
    }

    void SetTable(int slot, const RowTable& table) {
        m_full.tables.resize(kSlots);
        m_incremental.tables.resize(kSlots);
        m_full.tables[slot] = table;
        m_incremental.tables[slot] = CopyTable(table);
    }

    void Register(int slot, bool isErrorData) {
        Both([&](CSide& side) { return side.merger->AddArray(side.tables[slot], slot, isErrorData); });
    }

    Tools::TypeNull Marker() { return static_cast<Tools::TypeNull>(Between(0, 3)); }

    // A fill rule of its own for the series of slot, or cleared; for slot -1 the fill age, in days or in
    // business days, or cleared.
    void ChangeFillSettings(int slot) {
        if (slot >= 0) {
            static const Tools::TypeNull kRules[] = {Tools::NullBlank, Tools::NullNA,
                                                     Tools::NullPreviousValue, Tools::NullPreviousValue,
                                                     Tools::NullNextValue};
            const Tools::TypeNull rule = kRules[Between(0, 4)];
            const bool clear = Chance(0.2);
            return Both([&](CSide& side) {
                return clear ? side.merger->ClearSeriesFillRule(slot)
                             : side.merger->SetSeriesFillRule(slot, rule);
            });
        }
        const int how = Between(0, 4);
        const double days = Between(0, 4) + (Chance(0.3) ? 0.5 : 0.0);
        const int businessDays = Between(0, 3);
        const Tools::TypeNull beyond = Marker();
        Both([&](CSide& side) {
            if (how == 0) {
                side.merger->ClearMaxFillAge();
                return S_OK;
            }
            return how < 3 ? side.merger->SetMaxFillAge(days, beyond)
                           : side.merger->SetMaxFillAgeInBusinessDays(businessDays, beyond, nullptr,
                                                                      &side.calendar);
        });
    }

    // The day after the newest row of a slot's table, give or take.
    double NextDay(int slot, double step) {
        const std::deque<Row>& rows = *m_full.tables[slot];
        const auto column = static_cast<std::size_t>(m_options.dateColumn);
        if (rows.empty() || column >= rows.back()->size()) {
            return Between(0, 20);
        }
        return std::floor((*rows.back())[column].date) + step;
    }

    double DayStep() {
        static const double kSteps[] = {1, 1, 1, 1, 2, 3, 0, 0.5, -1, 7};
        return kSteps[Between(0, 9)];
    }

    void Both(const std::function<HRESULT(CSide&)>& operation) {
        const COutcome full = OutcomeOf([&] { return operation(m_full); });
        const COutcome incremental = OutcomeOf([&] { return operation(m_incremental); });
        EXPECT_EQ(full, incremental) << full.exception << " / " << incremental.exception;
        m_lastOutcome = full;
    }

    void Merge() {
        ++merges;
        CSide& side = m_incremental;
        Row oldest;  // held: a full merge never puts a held row back, a refresh keeps it where it stays
        const int dataRows = side.destination ? side.merger->GetNbOfDataRows() : 0;
        if (dataRows > 0) {
            oldest = m_options.ascending ? (*side.destination)[side.destination->size() - dataRows]
                                         : side.destination->back();
        }
        Both([](CSide& s) { return s.merger->Merge(s.destination); });
        m_destinationsAgree = m_lastOutcome.exception.empty();
        if (oldest && side.destination &&
            std::find(side.destination->begin(), side.destination->end(), oldest) !=
                side.destination->end()) {
            ++refreshed;
            const auto& registry = LumvarElementMergerPeer::Registry(*side.merger);
            if (std::any_of(registry.begin(), registry.end(),
                            [](const auto& entry) { return entry.second->isErrorData; })) {
                refreshedWithErrorsNewestFirst += m_options.mergeByDate && !m_options.ascending ? 1 : 0;
                refreshedWithErrorsSideBySide += m_options.mergeByDate ? 0 : 1;
            }
        }
    }

    void AddRow() {
        const int slot = Between(0, kSlots - 1);
        const Row point = Point(NextDay(slot, DayStep()), PointWidth());
        const bool fillGaps = Chance(0.5);
        const bool useHolidays = Chance(0.25);
        Both([&](CSide& side) {
            Row row = &side == &m_full ? point : CopyRow(point);
            return side.merger->AddRow(row, slot, fillGaps, useHolidays, nullptr, &side.calendar);
        });
    }

    void UpdateLastRow() {
        const int slot = Between(0, kSlots - 1);
        const Row point = Point(NextDay(slot, Chance(0.7) ? 0 : DayStep()), PointWidth());
        Both([&](CSide& side) {
            Row row = &side == &m_full ? point : CopyRow(point);
            return side.merger->UpdateLastRow(row, slot);
        });
    }

    // What a caller may do to its own table behind the merger's back.
    void ChangeDirectly() {
        const int slot = Between(0, kSlots - 1);
        const int what = Between(0, 3);
        const Row point = Point(NextDay(slot, what == 1 ? 0 : 1), m_width);
        for (CSide* side : {&m_full, &m_incremental}) {
            std::deque<Row>& rows = *side->tables[slot];
            const Row row = side == &m_full ? point : CopyRow(point);
            switch (what) {
                case 0:
                    rows.push_back(row);
                    break;
                case 1:
                    if (!rows.empty()) {
                        rows.back() = row;
                    }
                    break;
                case 2:
                    if (!rows.empty()) {
                        rows.pop_front();
                    }
                    break;
                default:
                    if (!rows.empty()) {
                        rows.front() = CopyRow(rows.front());
                    }
                    break;
            }
        }
    }

    // A copy sharing the destination merges, now and then with a point that it takes back afterwards, so
    // that only the destination shows it. The copy stays until the next one, whose arrival ends it and
    // empties the tables it shared.
    void MergeThroughCopy() {
        const int slot = Between(0, kSlots - 1);
        const bool passing = Chance(0.5) && !m_full.tables[slot]->empty();
        const Row point = Point(NextDay(slot, 0), m_width);
        Both([&](CSide& side) {
            CLumvarElementMerger& copy = side.copy.emplace(*side.merger);
            Row original = passing ? side.tables[slot]->back() : nullptr;
            Row row = &side == &m_full ? point : CopyRow(point);
            if (passing) {
                copy.UpdateLastRow(row, slot);
            }
            RowTable shown;
            const HRESULT merged = copy.Merge(shown);
            if (passing) {
                copy.UpdateLastRow(original, slot);
            }
            return merged;
        });
        m_destinationsAgree = m_lastOutcome.exception.empty();
    }

    void Step() {
        const int what = Between(0, 99);
        if (what < 30) {
            return Merge();
        }
        if (what < 55) {
            return AddRow();
        }
        if (what < 67) {
            return UpdateLastRow();
        }
        if (what < 73) {
            return ChangeDirectly();
        }
        if (what < 79) {
            // The caller keeps a destination row.
            if (m_destinationsAgree && m_full.destination && !m_full.destination->empty()) {
                const auto at =
                    static_cast<std::size_t>(Between(0, static_cast<int>(m_full.destination->size()) - 1));
                m_full.held.push_back((*m_full.destination)[at]);
                m_incremental.held.push_back((*m_incremental.destination)[at]);
            }
            return;
        }
        if (what < 83) {
            const int slot = Between(0, kSlots - 1);
            if (Chance(0.5)) {
                SetTable(slot, MakeSeries());
            }
            return Register(slot, Chance(std::min(1.0, 2 * m_errorShare)));
        }
        if (what < 85) {
            const int slot = Between(0, kSlots - 1);
            const int id = Chance(0.5) ? -1 : slot;
            return Both([&](CSide& side) { return side.merger->CleanTDataArray(side.tables[slot], id); });
        }
        if (what < 87) {
            return Both([](CSide& side) {
                side.merger->CleanHeaderArray();
                return S_OK;
            });
        }
        if (what < 89) {
            return Both([](CSide& side) {
                side.merger->CleanDestArray();
                return S_OK;
            });
        }
        if (what < 92) {
            return MergeThroughCopy();
        }
        if (what < 92 + 1 && Chance(0.5)) {
            // The fill settings changed between merges.
            return ChangeFillSettings(Between(-1, kSlots - 1));
        }
        if (what < 93) {
            // The setting turned off and on again forgets what was recorded.
            m_incremental.merger->SetIncrementalRefresh(false);
            m_incremental.merger->SetIncrementalRefresh(true);
            return;
        }
        for (int i = 0; i < 3; ++i) {
            AddRow();
        }
    }

    void Compare(int operation) {
        SCOPED_TRACE("after operation " + std::to_string(operation));
        for (int slot = 0; slot < kSlots; ++slot) {
            ASSERT_EQ(FirstDifference(*m_full.tables[slot], *m_incremental.tables[slot]), "")
                << "table " << slot;
        }
        ASSERT_EQ(m_full.destination == nullptr, m_incremental.destination == nullptr);
        if (m_destinationsAgree) {
            ASSERT_EQ(m_full.merger->GetNbOfDataRows(), m_incremental.merger->GetNbOfDataRows());
            if (m_full.destination) {
                ASSERT_EQ(FirstDifference(*m_full.destination, *m_incremental.destination), "");
            }
        }
        for (std::size_t i = 0; i < m_full.held.size(); ++i) {
            ASSERT_TRUE(Testing::SameRow(*m_full.held[i], *m_incremental.held[i])) << "held row " << i;
        }
    }

    std::mt19937_64 m_random;
    double m_errorShare;
    MergerOptions m_options;
    int m_width = 2;
    CSide m_full;
    CSide m_incremental;
    COutcome m_lastOutcome;
    bool m_destinationsAgree = true;  // false after a merge that raised, until the next one
};

// Sends the debug lines nowhere while it lives (on the stand-in platform, where they can be redirected).
class CQuietDebugOutput {
public:
#if QUIL_STANDIN_PLATFORM
    CQuietDebugOutput() : m_previous(SetOutputDebugStringSink([](const wchar_t*) {})) {}
    ~CQuietDebugOutput() {
        SetOutputDebugStringSink(m_previous);
    }

private:
    DebugOutputSink m_previous;
#endif
};

TEST(IncrementalRefreshTest, SameTablesAsTheFullMerge) {
    // The debug line of a replaced array would only slow the run.
    [[maybe_unused]] const CQuietDebugOutput quiet;
    int merges = 0;
    int refreshed = 0;
    // With every merge forced onto threads (the threads4 run), each merge starts its threads, and the
    // threaded merge has a differential test of its own: a tenth of the scenarios serve there.
    const std::uint64_t scenarios = QUIL::GetMergeThreads() > 1 ? 400 : 4000;
    for (std::uint64_t seed = 1; seed <= scenarios && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CTwinScenario scenario(seed);
        scenario.Run(40);
        merges += scenario.merges;
        refreshed += scenario.refreshed;
    }
    // The refresh did its work in a good share of the merges, not only the full merge.
    EXPECT_GT(refreshed, merges / 5) << refreshed << " of " << merges;
}

TEST(IncrementalRefreshTest, SameTablesAsTheFullMergeWithErrorArrays) {
    // Error cells are placed by position: newest first, a new row moves every kept row's error cells.
    [[maybe_unused]] const CQuietDebugOutput quiet;
    int newestFirst = 0;
    int sideBySide = 0;
    const std::uint64_t scenarios = QUIL::GetMergeThreads() > 1 ? 300 : 3000;
    for (std::uint64_t seed = 1; seed <= scenarios && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CTwinScenario scenario(seed, 0.4);
        scenario.Run(40);
        newestFirst += scenario.refreshedWithErrorsNewestFirst;
        sideBySide += scenario.refreshedWithErrorsSideBySide;
    }
    EXPECT_GT(newestFirst, static_cast<int>(scenarios) / 10);
    EXPECT_GT(sideBySide, static_cast<int>(scenarios) / 50);
}

// Two series of four days, merged once by a merger with the refresh and by one without, on twin tables.
class CRefreshFixture {
public:
    explicit CRefreshFixture(MergerOptions options = {}) {
        for (CSide* side : {&m_full, &m_incremental}) {
            side->merger.emplace(MakeMerger(options));
            side->tables = {
                Table({{L"day", L"a"}, {Date(1), 1.0}, {Date(2), 2.0}, {Date(3), 3.0}, {Date(4), 4.0}}),
                Table({{L"day", L"b"}, {Date(2), 20.0}, {Date(4), 40.0}})};
            if (options.nbHeaderRows == 0) {
                for (RowTable& table : side->tables) {
                    table->pop_front();
                }
            }
            side->merger->AddArray(side->tables[0], 1, false);
            side->merger->AddArray(side->tables[1], 2, false);
        }
        m_incremental.merger->SetIncrementalRefresh(true);
        MergeBoth();
    }

    // Applies the same change to both sides.
    void Change(const std::function<void(CSide&)>& change) {
        change(m_full);
        change(m_incremental);
    }

    // Merges both; true when the refreshed destination still holds its oldest data row of before, which a
    // full merge never keeps since the fixture holds it. Expects the same tables.
    bool MergeBoth() {
        Row oldest;
        if (m_incremental.destination && m_incremental.merger->GetNbOfDataRows() > 0) {
            oldest = m_incremental.destination->back();
        }
        EXPECT_EQ(m_full.merger->Merge(m_full.destination), S_OK);
        EXPECT_EQ(m_incremental.merger->Merge(m_incremental.destination), S_OK);
        EXPECT_EQ(FirstDifference(*m_full.destination, *m_incremental.destination), "");
        const auto& rows = *m_incremental.destination;
        return oldest && std::find(rows.begin(), rows.end(), oldest) != rows.end();
    }

    CSide m_full;
    CSide m_incremental;
};

Row Point(double day, double value) {
    return MakeRow({Date(day), value});
}

TEST(IncrementalRefreshTest, RefreshesWhatTheLiveOperationsChanged) {
    CRefreshFixture twins;
    twins.Change([](CSide& side) {
        Row point = Point(5, 5.0);
        side.merger->AddRow(point, 1, false, false, nullptr, nullptr);
    });
    EXPECT_TRUE(twins.MergeBoth());
    twins.Change([](CSide& side) {
        Row point = Point(5, 55.0);
        side.merger->UpdateLastRow(point, 1);
        Row late = Point(5, 50.0);
        side.merger->AddRow(late, 2, true, false, nullptr, nullptr);
    });
    EXPECT_TRUE(twins.MergeBoth());
    EXPECT_EQ(Testing::Render(twins.m_incremental.destination->front()), "d5 55 50");
}

TEST(IncrementalRefreshTest, SideBySideRefreshesWhenAlignedOnTheFirstRows) {
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "aligned on the first rows" : "aligned on the last rows");
        MergerOptions options;
        options.mergeByDate = false;
        options.ascending = ascending;
        CRefreshFixture twins(options);
        twins.Change([](CSide& side) {
            Row point = Point(5, 5.0);
            side.merger->AddRow(point, 1, false, false, nullptr, nullptr);
        });
        EXPECT_EQ(twins.MergeBoth(), ascending);
    }
}

// What the record cannot explain is merged in full, and still right.
TEST(IncrementalRefreshTest, MergesInFullWhatTheRecordCannotExplain) {
    const struct {
        const char* name;
        int nbHeaderRows;
        std::function<void(CSide&)> change;
    } kCases[] = {
        {"a row the caller appended", 0, [](CSide& side) { side.tables[0]->push_back(Point(5, 5.0)); }},
        {"a first row the caller replaced", 0, [](CSide& side) { side.tables[1]->front() = Point(2, 21.0); }},
        {"a last row the caller replaced", 0, [](CSide& side) { side.tables[1]->back() = Point(4, 41.0); }},
        {"a new registration", 0,
         [](CSide& side) {
             RowTable more = Table({{Date(3), 300.0}});
             side.merger->AddArray(more, 3, false);
         }},
        {"an array unregistered", 0, [](CSide& side) { side.merger->CleanTDataArray(side.tables[1], 2); }},
        {"header rows taken again", 1,
         [](CSide& side) {
             side.merger->CleanHeaderArray();
             Row point = Point(5, 5.0);
             side.merger->AddRow(point, 1, false, false, nullptr, nullptr);
         }},
        {"a replaced point on another day", 0,
         [](CSide& side) {
             Row point = Point(6, 6.0);
             side.merger->UpdateLastRow(point, 1);
         }},
        {"a copy that merged the shared destination", 0,
         [](CSide& side) {
             // The copy leaves the arrays as they were, but not the destination.
             CLumvarElementMerger& copy = side.copy.emplace(*side.merger);
             Row original = side.tables[1]->back();
             Row passing = Point(4, 99.0);
             copy.UpdateLastRow(passing, 2);
             RowTable shown;
             copy.Merge(shown);
             copy.UpdateLastRow(original, 2);
             shown.reset();
             Row point = Point(5, 5.0);
             side.merger->AddRow(point, 1, false, false, nullptr, nullptr);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MergerOptions options;
        options.nbHeaderRows = c.nbHeaderRows;
        CRefreshFixture twins(options);
        twins.Change(c.change);
        EXPECT_FALSE(twins.MergeBoth());
    }
}

// A refresh that would build a large share of a large table again merges in full, with the same table.
TEST(IncrementalRefreshTest, RebuildingMuchOfALargeTableMergesInFull) {
    for (const int added : {10, 3000}) {
        SCOPED_TRACE(std::to_string(added) + " points added");
        CSide sides[2];
        for (CSide& side : sides) {
            side.merger.emplace(MakeMerger());
            RowTable rows = std::make_shared<std::deque<Row>>();
            for (int day = 0; day < 5000; ++day) {
                rows->push_back(Point(day, day));
            }
            side.tables = {rows};
            side.merger->AddArray(side.tables[0], 1, false);
        }
        sides[1].merger->SetIncrementalRefresh(true);
        for (CSide& side : sides) {
            ASSERT_EQ(side.merger->Merge(side.destination), S_OK);
        }
        const Row oldest = sides[1].destination->back();
        for (CSide& side : sides) {
            for (int day = 5000; day < 5000 + added; ++day) {
                Row point = Point(day, day);
                side.merger->AddRow(point, 1, false, false, nullptr, nullptr);
            }
            ASSERT_EQ(side.merger->Merge(side.destination), S_OK);
        }
        EXPECT_EQ(FirstDifference(*sides[0].destination, *sides[1].destination), "");
        EXPECT_EQ(sides[1].destination->back() == oldest, added == 10);
    }
}

// Error cells go where the first row's layout puts them: a refresh keeps rows only under the same layout.
TEST(IncrementalRefreshTest, KeepsErrorCellsOnlyUnderTheSameLayout) {
    for (const bool ascending : {false, true}) {
        SCOPED_TRACE(ascending ? "oldest first" : "newest first");
        MergerOptions options;
        options.typeNull = Tools::NullCommonDatesOnly;
        options.ascending = ascending;
        CSide sides[2];
        for (CSide& side : sides) {
            side.merger.emplace(MakeMerger(options));
            side.tables = {Table({{Date(1), 1.0}, {Date(2), 2.0}, {Date(3), 3.0}}), Table({{L"late"}}),
                           Table({{Date(1), 10.0}, {Date(2), 20.0}, {Date(3), 30.0}})};
            for (int id = 0; id < 3; ++id) {
                side.merger->AddArray(side.tables[static_cast<std::size_t>(id)], id, id == 1);
            }
        }
        sides[1].merger->SetIncrementalRefresh(true);
        for (CSide& side : sides) {
            ASSERT_EQ(side.merger->Merge(side.destination), S_OK);
            // The newest common date comes from a wider point; a newer point of the first series passes by.
            for (Row point : {MakeRow({Date(4), 4.0, 4.5}), MakeRow({Date(5), 5.0})}) {
                side.merger->AddRow(point, 0, false, false, nullptr, nullptr);
            }
            Row point = MakeRow({Date(4), 40.0});
            side.merger->AddRow(point, 2, false, false, nullptr, nullptr);
            ASSERT_EQ(side.merger->Merge(side.destination), S_OK);
        }
        EXPECT_EQ(FirstDifference(*sides[0].destination, *sides[1].destination), "");
        // The wider first row moves every row's error cell past the second series.
        const Row& oldest = ascending ? sides[1].destination->front() : sides[1].destination->back();
        EXPECT_EQ(Testing::Render(oldest), ascending ? "d1 1 10 'late'" : "d1 1 10 _");
    }
}

TEST(IncrementalRefreshTest, NeverChangesARowSomeoneHolds) {
    MergerOptions options;
    options.typeNull = Tools::NullPreviousValue;
    CRefreshFixture twins(options);
    const Row newest = twins.m_incremental.destination->front();
    const std::string before = Testing::Render(newest);
    twins.Change([](CSide& side) {
        Row point = Point(4, 44.0);
        side.merger->UpdateLastRow(point, 2);
    });
    EXPECT_TRUE(twins.MergeBoth());
    EXPECT_EQ(Testing::Render(newest), before);
    EXPECT_NE(twins.m_incremental.destination->front(), newest);
    EXPECT_EQ(Testing::Render(twins.m_incremental.destination->front()), "d4 4 44");
}

TEST(IncrementalRefreshTest, CopiesAndAssignmentCarryTheSetting) {
    auto merger = MakeMerger();
    EXPECT_FALSE(merger.IsIncrementalRefresh());
    merger.SetIncrementalRefresh(true);
    EXPECT_TRUE(merger.IsIncrementalRefresh());
    CLumvarElementMerger copy(merger);
    EXPECT_TRUE(copy.IsIncrementalRefresh());
    auto other = MakeMerger();
    other = merger;
    EXPECT_TRUE(other.IsIncrementalRefresh());
    merger.SetIncrementalRefresh(false);
    copy = merger;
    EXPECT_FALSE(copy.IsIncrementalRefresh());
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
