/*
 * Checks how date-ordered series are joined into rows, one row per date, and what fills the cells
 * of a series that lacks the date. The table-driven tests run a whole merge and compare rendered
 * rows, newest date first. The others call BuildRow directly with cursors whose remaining counts
 * the rows not yet consumed: it starts at the series' size and drops as the merge walks back from
 * the newest point. They pin the result code, the cursors and the column counts after a step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
using Cursor = LumvarElementMergerPeer::Cursor;

// Series A has points on days 1, 3 and 4, series B on days 2 and 3; a value is 10 + day for A and
// 20 + day for B.
RowTable SeriesA() {
    // Oldest first: the walk starts at the back, so day 4 is the first date met.
    return Table({{Date(1), 11.0}, {Date(3), 13.0}, {Date(4), 14.0}});
}
RowTable SeriesB() {
    return Table({{Date(2), 22.0}, {Date(3), 23.0}});
}

// A alone has days 1 and 4, B alone has day 2, and both have day 3, so each rule must fill gaps on
// both sides. On day 1 B is already exhausted and stays blank even under NullNextValue, although
// its day 2 point is later. A rule value outside the enumerators fills like NullBlank.
TEST(RowBuilderTest, EachNullRuleFillsTheMissingPoints) {
    const struct {
        Tools::TypeNull rule;
        Strings rows;
    } kCases[] = {
        {Tools::NullBlank, {"d4 14 _", "d3 13 23", "d2 _ 22", "d1 11 _"}},
        {Tools::NullZero, {"d4 14 '0'", "d3 13 23", "d2 '0' 22", "d1 11 '0'"}},
        {Tools::NullNA, {"d4 14 '#N/A'", "d3 13 23", "d2 '#N/A' 22", "d1 11 '#N/A'"}},
        {Tools::NullNoData, {"d4 14 '#N/A ND'", "d3 13 23", "d2 '#N/A ND' 22", "d1 11 '#N/A ND'"}},
        {Tools::NullCommonDatesOnly, {"d3 13 23"}},
        // The last point before the date; an exhausted series has none.
        {Tools::NullPreviousValue, {"d4 14 23", "d3 13 23", "d2 11 22", "d1 11 _"}},
        // The first point after the date; none after B's newest point.
        {Tools::NullNextValue, {"d4 14 _", "d3 13 23", "d2 13 22", "d1 11 _"}},
        {static_cast<Tools::TypeNull>(42), {"d4 14 _", "d3 13 23", "d2 _ 22", "d1 11 _"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(MergeRendered({.typeNull = c.rule}, SeriesA(), SeriesB()), c.rows);
    }
}

// Only the first series brings its date cell into the row; later ones add their value cells alone.
// With the date in the middle, day 2 gives 3, d2, 4 from the first and 5, 6 from the second, and
// day 1 needs two fillers for the second.
TEST(RowBuilderTest, DateColumnLayout) {
    const struct {
        const char* what;
        MergerOptions options;
        RowTable first;
        RowTable second;
        Strings rows;
    } kCases[] = {
        {"no date column", {.noDateColumn = true}, SeriesA(), SeriesB(), {"14 _", "13 23", "_ 22", "11 _"}},
        {"date in the middle: the first series keeps it in place",
         {.dateColumn = 1},
         Table({{1.0, Date(1), 2.0}, {3.0, Date(2), 4.0}}),
         Table({{5.0, Date(2), 6.0}}),
         {"3 d2 4 5 6", "1 d1 2 _ _"}},
        {"negative day counts",
         {},
         Table({{Date(-3), 1.0}, {Date(-2), 2.0}}),
         Table({{Date(-2), 5.0}, {Date(-1), 6.0}}),
         {"d-1 _ 6", "d-2 2 5", "d-3 1 _"}},
        {"an empty first series gives only the date cell", {}, EmptyTable(), SeriesB(), {"d3 23", "d2 22"}},
        {"an empty later series adds no cells", {}, SeriesB(), EmptyTable(), {"d3 23", "d2 22"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MergeRendered(c.options, c.first, c.second), c.rows);
    }
}

TEST(RowBuilderTest, ACellThatIsNoDateStopsTheMerge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Variant oldest;
    } kCases[] = {
        {"text", Variant(L"x")},
        {"a number", Variant(1.0)},
        // NaN equals no date: as a date it could never be consumed.
        {"a NaN date", Date(nan)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger();
        RowTable series = Table({{c.oldest, 1.0}, {Date(2), 2.0}, {Date(3), 3.0}});
        merger.AddArray(series, 1, false);
        // The bad cell is the oldest, so it is reached last and the two rows already built are
        // kept.
        EXPECT_EQ(MergeRendered(merger), (Strings{"d3 3", "d2 2"}));

        // Stopped at the first row: no data row, still a success.
        auto stoppedAtOnce = MakeMerger();
        RowTable alone = Table({{c.oldest, 1.0}});
        stoppedAtOnce.AddArray(alone, 1, false);
        // An empty list rather than "<no table>": the destination is set, but holds no rows.
        EXPECT_EQ(MergeRendered(stoppedAtOnce), Strings{});
    }
}

// The row has cells 0 and 1 and the date is looked for at 2. Unlike a cell of the wrong type,
// which ends the merge with success, this throws and leaves the caller's destination null.
TEST(RowBuilderTest, ADateCellPastTheRowsEndThrows) {
    auto merger = MakeMerger({.dateColumn = 2});
    RowTable series = Table({{Date(1), 1.0}});
    merger.AddArray(series, 1, false);
    RowTable destination;
    EXPECT_THROW(merger.Merge(destination), std::out_of_range);
    EXPECT_EQ(destination, nullptr);
}

// The private step: what Merge does not show.
TEST(RowBuilderTest, BuildRowResultsAndColumnCounts) {
    auto merger = MakeMerger({.typeNull = Tools::NullNextValue});
    const std::vector<RowTable> arrays = {SeriesA(), Table({{Date(2), 22.0, 32.0}, {Date(3), 23.0, 33.0}})};
    // One cursor per series, in the order of the arrays, each starting at that series' row count.
    std::vector<Cursor> cursors = {{3}, {2}};
    Row row;
    std::vector<unsigned> counts = {1};

    // Day 4: B has no later point than its newest, so it gets filler cells; its cursor does not move.
    ASSERT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, &counts), S_OK);
    EXPECT_EQ(Render(row), "d4 14 _ _");
    // The seeded 1 stands for the date cell; each series appends its width, B's 2 included
    // although its cells are fillers.
    EXPECT_EQ(counts, (std::vector<unsigned>{1, 1, 2}));
    EXPECT_EQ(cursors[0].remaining, 2u);
    EXPECT_EQ(cursors[1].remaining, 2u);

    // Day 3 meets B's newest point again.
    ASSERT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, nullptr), S_OK);
    EXPECT_EQ(Render(row), "d3 13 23 33");

    // Day 2: A lacks it and takes its next point, day 3; A's cursor stays on day 1.
    ASSERT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, nullptr), S_OK);
    EXPECT_EQ(Render(row), "d2 13 22 32");
    EXPECT_EQ(cursors[0].remaining, 1u);
    EXPECT_EQ(cursors[1].remaining, 0u);

    ASSERT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, nullptr), S_OK);
    EXPECT_EQ(Render(row), "d1 11 _ _");
    // Finished means that both cursors have come down to 0.
    EXPECT_TRUE(LumvarElementMergerPeer::IsFinished(merger, arrays, cursors));

    // Nothing left to build: E_FAIL, newRow and counts as they were.
    const Row kept = row;
    EXPECT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, &counts), E_FAIL);
    // Compares the pointers, so the row must be the same object, not an equal one.
    EXPECT_EQ(row, kept);
    EXPECT_EQ(counts.size(), 3u);
}

TEST(RowBuilderTest, CommonDatesOnlySkipsThenFails) {
    auto merger = MakeMerger({.typeNull = Tools::NullCommonDatesOnly});
    const std::vector<RowTable> arrays = {SeriesA(), SeriesB()};
    std::vector<Cursor> cursors = {{3}, {2}};
    Row row;
    std::vector<unsigned> counts = {1};

    // Day 4 is in A only: S_FALSE reports a date passed without a row, so a caller goes on to the
    // next call.
    EXPECT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, &counts), S_FALSE);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(counts, (std::vector<unsigned>{1}));
    EXPECT_EQ(cursors[0].remaining, 2u);  // A passed day 4
    EXPECT_EQ(cursors[1].remaining, 2u);

    EXPECT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, &counts), S_OK);
    EXPECT_EQ(Render(row), "d3 13 23");
    EXPECT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, nullptr), S_FALSE);
    // Day 2 used up B, so no common date can follow and the step fails.
    EXPECT_EQ(LumvarElementMergerPeer::BuildRow(merger, arrays, cursors, row, nullptr), E_FAIL);
    // A still holds day 1, so under this rule a loop must also end on E_FAIL; waiting for
    // IsFinished alone would not stop it.
    EXPECT_FALSE(LumvarElementMergerPeer::IsFinished(merger, arrays, cursors));
}

TEST(RowBuilderTest, ColumnCountsOfTheFirstRow) {
    const struct {
        const char* what;
        MergerOptions options;
        std::vector<RowTable> arrays;
        std::vector<unsigned> counts;
    } kCases[] = {
        {"date shown", {}, {SeriesA(), SeriesB()}, {1, 1, 1}},
        {"no date column", {.noDateColumn = true}, {SeriesA(), SeriesB()}, {0, 1, 1}},
        {"an empty first series", {}, {EmptyTable(), SeriesB()}, {1, 0, 1}},
        {"an empty series without the date", {.noDateColumn = true}, {SeriesB(), EmptyTable()}, {0, 1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        std::vector<Cursor> cursors;
        for (const RowTable& rows : c.arrays) {
            cursors.push_back({rows->size()});
        }
        Row row;
        // The first entry is the caller's: BuildRow only appends the series' widths after it, 0
        // for an empty series.
        std::vector<unsigned> counts = {c.options.noDateColumn ? 0u : 1u};
        ASSERT_EQ(LumvarElementMergerPeer::BuildRow(merger, c.arrays, cursors, row, &counts), S_OK);
        EXPECT_EQ(counts, c.counts);
    }
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
