/*
 * Checks whole merges of registered arrays into one destination table, both joined by date and set
 * side by side. The tests register arrays by number, call Merge and compare the rendered rows,
 * where a date reads as d3 and an empty cell as an underscore. The merger keeps one destination
 * table and rebuilds it on the next Merge, so several tests merge twice and compare handles as
 * well as contents. That is how they tell a reused table or row from an equal copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merger_peer.h"
#include "merger_testing.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::EmptyTable;
using Testing::Render;
using Testing::Table;
using Strings = std::vector<std::string>;

// A series with a point on each of days, valued base + day.
RowTable Series(std::initializer_list<double> days, double base) {
    // Callers list the days oldest first, the order in which live points are appended too.
    // Series({5}, 20) holds the single row d5 25.
    RowTable table = EmptyTable();
    for (double day : days) {
        table->push_back(Testing::MakeRow({Date(day), base + day}));
    }
    return table;
}

// Two checks are needed because before and destination share one table: equal handles show it was
// not replaced, and the size shows it was not emptied.
TEST(MergeTest, NoRegisteredArrayFails) {
    auto merger = MakeMerger();
    RowTable destination = Table({{Date(1)}});
    const RowTable before = destination;
    EXPECT_EQ(merger.Merge(destination), E_FAIL);
    EXPECT_EQ(destination, before);
    EXPECT_EQ(destination->size(), 1u);
}

// keepFirstRows chooses which rows survive the limit and ascending only the order they are shown
// in. From days 1 to 3 with a limit of 2, keeping the first rows leaves days 1 and 2, shown as d2,
// d1 by default and as d1, d2 when ascending. Zero and negative limits keep everything.
TEST(MergeTest, RowLimitByDate) {
    const struct {
        const char* what;
        MergerOptions options;
        Strings rows;
    } kCases[] = {
        {"newest two", {.rowLimit = 2}, {"d3 13 23", "d2 12 22"}},
        {"oldest two", {.keepFirstRows = true, .rowLimit = 2}, {"d2 12 22", "d1 11 21"}},
        {"oldest two, ascending",
         {.ascending = true, .keepFirstRows = true, .rowLimit = 2},
         {"d1 11 21", "d2 12 22"}},
        {"newest two, ascending", {.ascending = true, .rowLimit = 2}, {"d2 12 22", "d3 13 23"}},
        {"no limit", {.rowLimit = 0}, {"d3 13 23", "d2 12 22", "d1 11 21"}},
        {"a negative limit is none", {.rowLimit = -1}, {"d3 13 23", "d2 12 22", "d1 11 21"}},
        {"a limit above the rows",
         {.keepFirstRows = true, .rowLimit = 5},
         {"d3 13 23", "d2 12 22", "d1 11 21"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        RowTable a = Series({1, 2, 3}, 10);
        RowTable b = Series({1, 2, 3}, 20);
        merger.AddArray(a, 1, false);
        merger.AddArray(b, 2, false);
        EXPECT_EQ(MergeRendered(merger), c.rows);
        // The data row count must follow the limit, not the number of dates in the arrays.
        EXPECT_EQ(merger.GetNbOfDataRows(), static_cast<int>(c.rows.size()));
    }
}

// The second case is the telling one: day 2 lies between the common days 1 and 3 but is missing
// from the second series. If it used up a place, the oldest two would shrink to d1 alone.
TEST(MergeTest, RowLimitCountsOnlyProducedRows) {
    // Common dates 4, 3 and 1: the skipped dates do not count towards the limit either way.
    const struct {
        const char* what;
        MergerOptions options;
        Strings rows;
    } kCases[] = {
        {"newest", {.typeNull = Tools::NullCommonDatesOnly, .rowLimit = 2}, {"d4 14 24", "d3 13 23"}},
        {"oldest",
         {.typeNull = Tools::NullCommonDatesOnly, .keepFirstRows = true, .rowLimit = 2},
         {"d3 13 23", "d1 11 21"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MergeRendered(c.options, Series({1, 2, 3, 4}, 10), Series({1, 3, 4}, 20)), c.rows);
    }
}

// Rows are paired by position, not by date, and every array brings its own date column. Ascending
// pairs the first rows, so day 1 stands beside day 5; otherwise pairing starts from the last rows
// and day 3 does. The shorter array is padded with empty cells. An array's width is fixed by the
// first row taken: with three columns, the row d2 3 gains an empty cell and d3 4 5 6 loses its 6.
TEST(MergeTest, SideBySide) {
    const struct {
        const char* what;
        MergerOptions options;
        RowTable first;
        RowTable second;
        Strings rows;
    } kCases[] = {
        {"aligned on the first rows",
         {.mergeByDate = false, .ascending = true},
         Series({1, 2, 3}, 10),
         Series({5}, 20),
         {"d1 11 d5 25", "d2 12 _ _", "d3 13 _ _"}},
        {"aligned on the last rows",
         {.mergeByDate = false},
         Series({1, 2, 3}, 10),
         Series({5}, 20),
         {"d3 13 d5 25", "d2 12 _ _", "d1 11 _ _"}},
        {"the first row gives the width",
         {.mergeByDate = false, .ascending = true},
         Table({{Date(1), 1.0, 2.0}, {Date(2), 3.0}, {Date(3), 4.0, 5.0, 6.0}}),
         Series({9}, 0),
         {"d1 1 2 d9 9", "d2 3 _ _ _", "d3 4 5 _ _"}},
        {"an array without rows takes no columns",
         {.mergeByDate = false},
         EmptyTable(),
         Series({1}, 0),
         {"d1 1"}},
        {"no rows at all", {.mergeByDate = false}, EmptyTable(), EmptyTable(), {}},
        {"the row limit and the date column play no part",
         {.mergeByDate = false, .rowLimit = 1, .noDateColumn = true},
         Series({1, 2}, 10),
         Series({1, 2}, 20),
         {"d2 12 d2 22", "d1 11 d1 21"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MergeRendered(c.options, c.first, c.second), c.rows);
    }
}

// Merge points the caller's handle at the merger's own table, whether that handle was null or held
// another table before. A handle from an earlier merge therefore sees the rows of the next one.
TEST(MergeTest, DestinationIsTheMergersTableRebuiltInPlace) {
    auto merger = MakeMerger();
    RowTable series = Series({1, 2}, 10);
    merger.AddArray(series, 1, false);
    RowTable first;
    ASSERT_EQ(merger.Merge(first), S_OK);
    EXPECT_EQ(first, LumvarElementMergerPeer::DestArray(merger));

    series->push_back(Testing::MakeRow({Date(3), 13.0}));
    RowTable second = Table({{Date(9)}});
    ASSERT_EQ(merger.Merge(second), S_OK);
    EXPECT_EQ(second, first);
    // Read through the old handle on purpose: the rebuild shows up there without a new assignment.
    EXPECT_EQ(Render(first), (Strings{"d3 13", "d2 12", "d1 11"}));
    EXPECT_EQ(series->size(), 3u);  // the registered array keeps its rows
}

// A merge rebuilds the destination in place and may refill its rows that only the destination holds;
// the header rows and a row the caller kept from the last merge must come through untouched.
TEST(MergeTest, AMergeAgainLeavesTheRowsOthersHoldAsTheyWere) {
    const struct {
        const char* what;
        MergerOptions options;
        Strings rows;
    } kCases[] = {
        {"by date", {.nbHeaderRows = 1}, {"'day' 'px'", "d3 13", "d2 12", "d1 11"}},
        {"side by side",
         {.mergeByDate = false, .nbHeaderRows = 1},
         {"'day' 'px'", "d3 13", "d2 12", "d1 11"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        RowTable series = Table({{Variant(L"day"), Variant(L"px")}, {Date(1), 11.0}, {Date(2), 12.0}});
        merger.AddArray(series, 1, false);
        RowTable destination;
        ASSERT_EQ(merger.Merge(destination), S_OK);
        const Row header = destination->front();
        // Newest rows come first, so the back is day 1. Holding this handle means the destination
        // is no longer the row's only owner.
        const Row kept = destination->back();
        ASSERT_EQ(Render(kept), "d1 11");

        // The new point moves the data rows down by one. Refilling by position would write d2 12
        // into the row that kept still refers to.
        series->push_back(Testing::MakeRow({Date(3), 13.0}));
        ASSERT_EQ(merger.Merge(destination), S_OK);
        EXPECT_EQ(Render(destination), c.rows);
        EXPECT_EQ(destination->front(), header);
        EXPECT_EQ(Render(header), "'day' 'px'");
        EXPECT_EQ(Render(kept), "d1 11");
        for (const Row& row : *destination) {
            // This compares handles: the destination again ends in a row reading d1 11, but it has
            // to be a different row object from the kept one.
            EXPECT_NE(row, kept);
        }
    }
}

// The merger's own destination adds neither rows nor columns when it is registered as an input, so
// the result equals that of the first series alone. The first Merge is needed to obtain that
// table's handle.
TEST(MergeTest, TheDestinationRegisteredAsAnArrayHasNoRowsForTheMerge) {
    const struct {
        const char* what;
        MergerOptions options;
        Strings rows;
    } kCases[] = {
        {"by date", {}, {"d3 13", "d2 12", "d1 11"}},
        {"side by side", {.mergeByDate = false}, {"d3 13", "d2 12", "d1 11"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        RowTable series = Series({1, 2, 3}, 10);
        merger.AddArray(series, 1, false);
        RowTable destination;
        ASSERT_EQ(merger.Merge(destination), S_OK);
        // Registered twice: read while the merge appends to it, each row would be twice as wide as the last.
        merger.AddArray(destination, 2, false);
        merger.AddArray(destination, 3, false);
        EXPECT_EQ(MergeRendered(merger), c.rows);
    }
}

#if QUIL_STANDIN_PLATFORM
// The merge builds from the newest row, so "c" is copied first and the failure hits "b". The
// exception leaves the caller's handle null, while the merger's own table already holds the one
// finished row.
TEST(MergeTest, AFailedCopyLeavesTheDestinationHandleAlone) {
    auto merger = MakeMerger();
    RowTable series = Table({{Date(1), Variant(L"a")}, {Date(2), Variant(L"b")}, {Date(3), Variant(L"c")}});
    merger.AddArray(series, 1, false);
    RowTable destination;
    const COneMergeThread oneThread;
    // Arm this only after the series is built, because creating its cells makes strings as well
    // and the count is meant for the merge's copies.
    ArmStringAllocationFailure(2);  // the copy of "b"
    EXPECT_THROW(merger.Merge(destination), VariantError);
    ArmStringAllocationFailure(0);
    EXPECT_EQ(destination, nullptr);
    EXPECT_EQ(Render(LumvarElementMergerPeer::DestArray(merger)), (Strings{"d3 'c'"}));
}
#endif

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
