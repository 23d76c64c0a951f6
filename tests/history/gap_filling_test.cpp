/*
 * Tests the rows put in between a series' last row and a new point some days later. AddRow, with
 * its third argument true, has the skipped days filled by the null rule and then adds the point;
 * TreatNullOnNewPoint does the filling alone, and pushNewRow builds a single row. Days step by one
 * from the last row's date, may be refused by a calendar, and are cut to what a row limit would
 * keep. Other tests follow the calendar's name through success, failure and early return, since
 * TreatNullOnNewPoint frees the string it is given.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar_testing.h"
#include "merger_testing.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::CFakeCalendar;
using Testing::Date;
using Testing::EmptyTable;
using Testing::MakeRow;
using Testing::Render;
using Testing::Table;
using Strings = std::vector<std::string>;

// The series' last point is day 10; the new point has the values 7 and 8.
RowTable SeriesToDay10() {
    return Table({{Date(10), 1.0, 2.0}});
}
Row PointOn(double day) {
    return MakeRow({Date(day), 7.0, 8.0});
}

// Filled rows are dated a whole number of days after the last row, as long as they do not pass the
// point. A whole gap therefore makes a row for the point's own day too: from day 10 to 13 come
// days 11, 12 and 13, then the point, so day 13 appears twice. From 10 to 12.5 come 11 and 12.
TEST(GapFillingTest, FillsTheSkippedDaysByTheNullRule) {
    const struct {
        const char* what;
        Tools::TypeNull rule;
        double newDay;
        std::set<double> refused;
        Strings rows;
    } kCases[] = {
        {"#N/A around the date cells",
         Tools::NullNA,
         13,
         {},
         {"d10 1 2", "d11 '#N/A' '#N/A'", "d12 '#N/A' '#N/A'", "d13 '#N/A' '#N/A'", "d13 7 8"}},
        {"a refused day",
         Tools::NullNA,
         13,
         {12},
         {"d10 1 2", "d11 '#N/A' '#N/A'", "d13 '#N/A' '#N/A'", "d13 7 8"}},
        {"a gap below one day", Tools::NullNA, 10.5, {}, {"d10 1 2", "d10.5 7 8"}},
        {"an older point", Tools::NullNA, 8, {}, {"d10 1 2", "d8 7 8"}},
        {"the whole days of a fractional gap",
         Tools::NullZero,
         12.5,
         {},
         {"d10 1 2", "d11 '0' '0'", "d12 '0' '0'", "d12.5 7 8"}},
        {"no data", Tools::NullNoData, 11, {}, {"d10 1 2", "d11 '#N/A ND' '#N/A ND'", "d11 7 8"}},
        {"blank", Tools::NullBlank, 11, {}, {"d10 1 2", "d11 _ _", "d11 7 8"}},
        {"common dates only fills empty cells",
         Tools::NullCommonDatesOnly,
         11,
         {},
         {"d10 1 2", "d11 _ _", "d11 7 8"}},
        {"previous value", Tools::NullPreviousValue, 12, {}, {"d10 1 2", "d11 1 2", "d12 1 2", "d12 7 8"}},
        {"next value", Tools::NullNextValue, 12, {}, {"d10 1 2", "d11 7 8", "d12 7 8", "d12 7 8"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger({.typeNull = c.rule});
        RowTable series = SeriesToDay10();
        merger.AddArray(series, 1, false);
        CFakeCalendar calendar(c.refused);
        Row point = PointOn(c.newDay);
        EXPECT_EQ(merger.AddRow(point, 1, true, true, nullptr, &calendar), S_OK);
        EXPECT_EQ(Render(series), c.rows);
        EXPECT_EQ(series->back(), point);  // shared, not copied
        // A set as large as the list means that no day was asked about twice.
        EXPECT_EQ(std::set<double>(calendar.asked.begin(), calendar.asked.end()).size(),
                  calendar.asked.size());
    }
}

TEST(GapFillingTest, NothingToFillFrom) {
    auto merger = MakeMerger({.typeNull = Tools::NullNA});
    RowTable series = EmptyTable();
    merger.AddArray(series, 1, false);
    CFakeCalendar calendar;
    Row point = PointOn(13);
    EXPECT_EQ(merger.AddRow(point, 1, true, true, nullptr, &calendar), S_OK);
    EXPECT_EQ(Render(series), Strings{"d13 7 8"});
    EXPECT_TRUE(calendar.asked.empty());

    // Called directly with empty handles: nothing happens, and the string is still freed.
    RowTable noTable;
    Row noPoint;
    // The arguments after the point are the date column, the row limit, the offset, whether the
    // first rows are kept, whether holidays count, the calendar's string and the calendar. The
    // string passes to the callee, so the test does not free it.
    merger.TreatNullOnNewPoint(Tools::NullNA, noTable, point, 0, 0, 0, false, false, SysAllocString(L"A"),
                               nullptr);
    merger.TreatNullOnNewPoint(Tools::NullNA, series, noPoint, 0, 0, 0, false, false, SysAllocString(L"B"),
                               nullptr);
    EXPECT_EQ(noTable, nullptr);
    EXPECT_EQ(series->size(), 1u);
}

// Gaps too large or not finite fill nothing beyond the valid days, and with a row limit only the rows
// that survive the trim are made (the calendar is asked about those days alone).
TEST(GapFillingTest, AbsurdGapsAreBounded) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        MergerOptions options;
        double lastDay;
        double newDay;
        std::set<double> refused;
        Strings rows;
        // Days put to the calendar. For the newest rows, 900000, 899999, 899998 (refused), 899997
        // and 899996 give four rows in five questions. With the first rows kept, the old row takes
        // one of the four places, so -599999, -599998 (refused), -599997 and -599996 give the
        // other three in four.
        std::size_t asked;
    } kCases[] = {
        {"a point a billion days later",
         {.typeNull = Tools::NullNA},
         10,
         1e9,
         {},
         {"d10 1 2", "d1e+09 7 8"},
         0},
        {"an infinite day count", {.typeNull = Tools::NullNA}, 10, inf, {}, {"d10 1 2", "dinf 7 8"}, 0},
        {"after an infinitely old point",
         {.typeNull = Tools::NullNA},
         -inf,
         10,
         {},
         {"d-inf 1 2", "d10 7 8"},
         0},
        {"the newest of a million and a half days",
         {.typeNull = Tools::NullBlank, .rowLimit = 4},
         -600000,
         900000,
         {899998},
         // The four newest days fill the limit; the full array then drops its oldest for the point.
         {"d899997 _ _", "d899999 _ _", "d900000 _ _", "d900000 7 8"},
         5},
        {"the oldest of a million and a half days",
         {.typeNull = Tools::NullBlank, .keepFirstRows = true, .rowLimit = 4},
         -600000,
         900000,
         {-599998},
         // Three days fill the limit; the full array then refuses the point.
         {"d-600000 1 2", "d-599999 _ _", "d-599997 _ _", "d-599996 _ _"},
         4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        RowTable series = Table({{Date(c.lastDay), 1.0, 2.0}});
        merger.AddArray(series, 1, false);
        CFakeCalendar calendar(c.refused);
        Row point = PointOn(c.newDay);
        EXPECT_EQ(merger.AddRow(point, 1, true, true, nullptr, &calendar), S_OK);
        EXPECT_EQ(Render(series), c.rows);
        EXPECT_EQ(calendar.asked.size(), c.asked);
    }
}

// Every day filled one by one, then trimmed: the table that filling only the surviving rows must give.
Strings FilledDayByDay(const RowTable& table, double newDay, const std::set<double>& refused,
                       std::size_t limit, std::size_t offset, bool keepFirstRows) {
    // Needs a table with at least one row and the date in the first cell. The new point itself is
    // not added, just as TreatNullOnNewPoint leaves it to its caller.
    const double lastDay = table->back()->front().date;
    for (double i = 1; i <= newDay - lastDay; ++i) {
        if (!refused.contains(lastDay + i)) {
            table->push_back(MakeRow({Date(lastDay + i), Variant(L"#N/A")}));
        }
    }
    // The first offset rows are outside the limit. From one row, with limit 3 and offset 2, the
    // twelve rows are days 1, 2, 4 to 8 and 11 to 15. Keeping the newest erases indexes 2 to 8 and
    // leaves 1, 2, 13, 14 and 15; keeping the first leaves 1, 2, 4, 5 and 6. The size test ensures
    // that the erased range is neither empty nor reversed.
    if (limit > 0 && table->size() > offset + limit) {
        const auto first = keepFirstRows ? table->begin() + static_cast<std::ptrdiff_t>(offset + limit)
                                         : table->begin() + static_cast<std::ptrdiff_t>(offset);
        const auto end = keepFirstRows ? table->end() : table->end() - static_cast<std::ptrdiff_t>(limit);
        table->erase(first, end);
    }
    return Render(table);
}

TEST(GapFillingTest, FillingOnlyTheSurvivingRowsGivesTheWholeResult) {
    const std::set<double> refused = {3, 9, 10};
    auto merger = MakeMerger();
    for (std::size_t before : {1, 4}) {
        // Limit 0 means no limit and 30 is more than the rows there can be; offset 6 reaches past
        // the rows present before filling.
        for (int limit : {0, 1, 3, 7, 30}) {
            for (int offset : {0, 2, 6}) {
                for (bool keepFirstRows : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "rows " << before << ", limit " << limit << ", offset "
                                                    << offset << ", keep first " << keepFirstRows);
                    // A fresh table for each side, because both the filling and the reference
                    // change theirs in place.
                    auto series = [before] {
                        RowTable table = EmptyTable();
                        for (std::size_t day = 1; day <= before; ++day) {
                            table->push_back(MakeRow({Date(static_cast<double>(day)), Variant(L"v")}));
                        }
                        return table;
                    };
                    RowTable table = series();
                    Row point = MakeRow({Date(15), Variant(L"new")});
                    CFakeCalendar calendar(refused);
                    merger.TreatNullOnNewPoint(Tools::NullNA, table, point, 0, limit, offset, keepFirstRows,
                                               true, nullptr, &calendar);
                    EXPECT_EQ(Render(table),
                              FilledDayByDay(series(), 15, refused, static_cast<std::size_t>(limit),
                                             static_cast<std::size_t>(offset), keepFirstRows));
                    EXPECT_EQ(std::set<double>(calendar.asked.begin(), calendar.asked.end()).size(),
                              calendar.asked.size());
                }
            }
        }
    }
}

TEST(GapFillingTest, ANegativeOffsetKeepsNoFirstRows) {
    auto merger = MakeMerger();
    RowTable table = Table({{Date(1)}, {Date(2)}, {Date(3)}});
    Row point = MakeRow({Date(5)});
    // The offset of -5 counts as zero, so none of the old rows is set apart from the limit. Days 1
    // to 5 cut to the newest two leave 4 and 5; day 5 is a filled row, not the point.
    merger.TreatNullOnNewPoint(Tools::NullBlank, table, point, 0, 2, -5, false, false, nullptr, nullptr);
    EXPECT_EQ(Render(table), (Strings{"d4", "d5"}));
}

TEST(GapFillingTest, TheCalendarStringIsACopyFreedOnEveryWayOut) {
    BSTR name = SysAllocString(L"EXCH");
    auto merger = MakeMerger({.typeNull = Tools::NullNA});
    RowTable series = SeriesToDay10();
    merger.AddArray(series, 1, false);

    CFakeCalendar calendar;
    Row point = PointOn(12);
    ASSERT_EQ(merger.AddRow(point, 1, true, true, name, &calendar), S_OK);
    EXPECT_EQ(calendar.names, (std::vector<std::wstring>{L"EXCH", L"EXCH"}));
    EXPECT_NE(calendar.strings[0], name);
    EXPECT_EQ(std::wstring(name), L"EXCH");  // the caller's string is never freed

    CFakeCalendar swapping;
    swapping.swapString = true;
    // Days 13 and 14 are asked about: the string the calendar put in at the first call is what the
    // second call gets.
    point = PointOn(14);
    ASSERT_EQ(merger.AddRow(point, 1, true, true, name, &swapping), S_OK);
    EXPECT_EQ(swapping.names, (std::vector<std::wstring>{L"EXCH", L"swapped"}));  // the last string is freed

    CFakeCalendar failing;
    // Day 16 is the second of days 15, 16 and 17, so one row is already in the table when the
    // calendar throws; the point is not added.
    failing.failOn = 16;
    point = PointOn(17);
    EXPECT_THROW(merger.AddRow(point, 1, true, true, name, &failing), std::runtime_error);
    EXPECT_EQ(Render(series->back()), "d15 '#N/A' '#N/A'");  // rows made before the failure stay

    // The date is read from column 1 here and the point has a single cell; the string must be
    // freed on this exit as well.
    point = MakeRow({Date(20)});  // no cell at the date column
    RowTable narrow = Table({{Variant(L"x"), Date(19)}});
    EXPECT_THROW(merger.TreatNullOnNewPoint(Tools::NullNA, narrow, point, 1, 0, 0, false, false,
                                            SysAllocString(L"EXCH"), nullptr),
                 std::out_of_range);

    CFakeCalendar nameless;
    // The failed call left day 15 as the last row, so days 16 and 17 are asked about, with the
    // null name passed on as null.
    point = PointOn(17);
    ASSERT_EQ(merger.AddRow(point, 1, true, true, nullptr, &nameless), S_OK);
    EXPECT_EQ(nameless.names, (std::vector<std::wstring>{L"<null>", L"<null>"}));
    SysFreeString(name);
    // The sanitizer build checks that no copy leaked and none was freed twice.
}

#if QUIL_STANDIN_PLATFORM
TEST(GapFillingTest, AFailedCalendarCopyChangesNothing) {
    BSTR name = SysAllocString(L"EXCH");
    auto merger = MakeMerger({.typeNull = Tools::NullNA});
    RowTable series = SeriesToDay10();
    merger.AddArray(series, 1, false);
    CFakeCalendar calendar;
    Row point = PointOn(12);
    // The first string allocation is the copy of the name, made ahead of the filling, so neither a
    // filled row nor the point reaches the series.
    ArmStringAllocationFailure(1);
    EXPECT_THROW(merger.AddRow(point, 1, true, true, name, &calendar), VariantError);
    ArmStringAllocationFailure(0);
    EXPECT_EQ(series->size(), 1u);
    EXPECT_TRUE(calendar.asked.empty());
    SysFreeString(name);
}
#endif

// The previous-value pattern is a copy of the last row made before any day is considered, so a cell that
// cannot be copied fails the call even when no filled row is made.
TEST(GapFillingTest, ThePreviousValuePatternIsCopiedBeforeAnyDay) {
    const struct {
        const char* what;
        int rowLimit;
        bool keepFirstRows;
        std::set<double> refused;
    } kCases[] = {
        {"every day refused", 0, false, {11, 12}},
        {"the first rows kept by a full limit", 1, true, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(
            {.typeNull = Tools::NullPreviousValue, .keepFirstRows = c.keepFirstRows, .rowLimit = c.rowLimit});
        RowTable series = SeriesToDay10();
        series->back()->at(2).vt = 15;  // a tag no platform copies
        merger.AddArray(series, 1, false);
        CFakeCalendar calendar(c.refused);
        Row point = PointOn(13);
        EXPECT_THROW(merger.AddRow(point, 1, true, !c.refused.empty(), nullptr, &calendar), VariantError);
        EXPECT_EQ(series->size(), 1u);
        EXPECT_TRUE(calendar.asked.empty());
        // Put back to a known tag before the row is destroyed, so that its cleanup does not meet
        // the other one.
        series->back()->at(2).vt = VT_EMPTY;
    }
}

TEST(GapFillingTest, HolidaysWithoutACalendar) {
    auto merger = MakeMerger({.typeNull = Tools::NullNA});
    RowTable series = SeriesToDay10();
    merger.AddArray(series, 1, false);
    Row point = PointOn(12);
    EXPECT_EQ(merger.AddRow(point, 1, true, true, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(series->size(), 1u);
    EXPECT_EQ(merger.AddRow(point, 1, false, true, nullptr, nullptr),
              S_OK);  // no gap filling: no calendar used
    EXPECT_EQ(Render(series), (Strings{"d10 1 2", "d12 7 8"}));

    // Called directly, nothing is filled and the string is still freed.
    Row later = PointOn(15);
    merger.TreatNullOnNewPoint(Tools::NullNA, series, later, 0, 0, 0, false, true, SysAllocString(L"X"),
                               nullptr);
    EXPECT_EQ(series->size(), 2u);
}

// A point a whole number of days after the series' newest row, added through a stand-in dated the day
// before, which the point then replaces, gives the series that adding the point and dropping the filled
// row of its own day gives, whatever the rule, the fill age (the next value's aside, which counts from the
// point) and the days refused. elmerge relies on it to keep its live points within what the incremental
// refresh can follow.
TEST(GapFillingTest, APointThroughAStandInFillsTheDaysBeforeItsOwn) {
    // The standard fixes the output of mt19937, and the remainder is used in place of a library
    // distribution, whose results may vary between platforms, so the 500 scenarios repeat from run
    // to run.
    std::mt19937 random(7);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int scenario = 0; scenario < 500; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        const auto rule = static_cast<Tools::TypeNull>(below(7));
        const bool aged = below(2) == 0 && rule != Tools::NullNextValue;
        std::set<double> refused;
        for (int day = 11; day < 20; ++day) {
            if (below(3) == 0) {
                refused.insert(day);
            }
        }
        // Quarters of a day are exact in binary, so the point lies exactly one to seven days after
        // the last row and its date can be compared with ==.
        const double last = 10 + below(3) * 0.25;
        const double point = last + 1 + below(7);
        const bool useHolidays = below(2) == 0;
        std::vector<std::string> tables;
        for (const bool standIn : {false, true}) {
            CFakeCalendar calendar(refused);
            auto merger = MakeMerger({.typeNull = rule});
            if (aged) {
                merger.SetMaxFillAge(2.0, Tools::NullNA);
            }
            RowTable rows = Table({{Date(9), 0.5, 0.5}, {Date(last), 1.0, 2.0}});
            merger.AddArray(rows, 1, false);
            Row row = PointOn(point);
            if (standIn) {
                Row before = MakeRow({Date(point - 1), 7.0, 8.0});
                merger.AddRow(before, 1, true, useHolidays, nullptr, &calendar);
                merger.UpdateLastRow(row, 1);
            } else {
                merger.AddRow(row, 1, true, useHolidays, nullptr, &calendar);
                // A filled row of the point's own day stands just before the point. It is missing
                // when the calendar refused that day, so the date is checked.
                if (rows->size() >= 2 && (*rows->at(rows->size() - 2))[0].date == point) {
                    rows->erase(rows->end() - 2);
                }
            }
            std::string rendered;
            for (const Row& r : *rows) {
                rendered += Render(r) + "\n";
            }
            tables.push_back(rendered);
        }
        EXPECT_EQ(tables[0], tables[1]);
    }
}

TEST(PushNewRowTest, BuildsOneRowFromTheFillOrThePattern) {
    const Row pattern = MakeRow({Variant(L"p0"), Variant(L"p1"), Variant(L"p2")});
    const struct {
        const char* what;
        int count;
        int dateColumn;
        Row pattern;
        std::string row;
    } kCases[] = {
        {"fill around the date", 3, 1, nullptr, "'f' d5 'f'"},
        {"pattern around the date", 3, 0, pattern, "d5 'p1' 'p2'"},
        {"a date column past the row", 2, 7, nullptr, "'f' 'f'"},
        {"no cells", 0, 0, nullptr, ""},
        {"a negative count", -4, 0, pattern, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        RowTable table = EmptyTable();
        // A null pattern means that the fill value is used; otherwise cell i is copied from cell i
        // of the pattern, except at the date column, where p0 gives way to d5. A date column past
        // the end is ignored, and a negative count gives an empty row, as zero does.
        pushNewRow(c.count, 5, Variant(L"f"), c.pattern, c.dateColumn, table);
        ASSERT_EQ(table->size(), 1u);
        EXPECT_EQ(Render(table->front()), c.row);
    }

    RowTable table = EmptyTable();
    // The pattern has three cells for a row of four. The row enters the table only once it is
    // complete, so the failure leaves the table empty.
    EXPECT_THROW(pushNewRow(4, 5, Variant(), pattern, 0, table), std::out_of_range);
    EXPECT_TRUE(table->empty());
    RowTable none;
    pushNewRow(2, 5, Variant(), nullptr, 0, none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
