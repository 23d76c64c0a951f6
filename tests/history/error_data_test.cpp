/*
 * Merges small price tables with error arrays, those given to AddArray with true as third
 * argument, and compares the rendered rows. The ids fix the order of the columns, while error rows
 * are matched to result rows by position, not by date. Some tests merge the same merger twice,
 * because the first merge can move header rows out of the arrays into the merger and the second
 * must build on them. Others check what is left after a merge that fails or builds no data row.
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
using Testing::Table;
using Strings = std::vector<std::string>;

// Error row n goes to result row n whatever its date. Result rows run newest first, so m1 lands
// beside d2 although the tables start with day 1.
TEST(ErrorDataTest, ErrorColumnsSitBetweenTheDataArraysOfLowerAndHigherIds) {
    const struct {
        const char* what;
        RowTable errors;
        Strings rows;
    } kCases[] = {
        {"one message per row",
         Table({{Variant(L"m1")}, {Variant(L"m2")}}),
         {"d2 12 13 'm1' 22 23", "d1 10 11 'm2' 20 21"}},
        {"a longer error array lengthens the destination with empty rows",
         Table({{Variant(L"m1")}, {Variant(L"m2")}, {Variant(L"m3")}}),
         {"d2 12 13 'm1' 22 23", "d1 10 11 'm2' 20 21", "_ _ _ 'm3' _ _"}},
        {"ragged rows are padded to the widest",
         Table({{Variant(L"m1")}, {Variant(L"m2"), Variant(L"x")}}),
         {"d2 12 13 'm1' _ 22 23", "d1 10 11 'm2' 'x' 20 21"}},
        {"a shorter error array leaves empty cells below",
         Table({{Variant(L"m1")}}),
         {"d2 12 13 'm1' 22 23", "d1 10 11 _ 20 21"}},
        {"an error array without rows adds nothing", EmptyTable(), {"d2 12 13 22 23", "d1 10 11 20 21"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger();
        RowTable first = Table({{Date(1), 10.0, 11.0}, {Date(2), 12.0, 13.0}});
        RowTable third = Table({{Date(1), 20.0, 21.0}, {Date(2), 22.0, 23.0}});
        RowTable errors = c.errors;
        merger.AddArray(first, 1, false);
        merger.AddArray(errors, 2, true);
        merger.AddArray(third, 3, false);
        EXPECT_EQ(MergeRendered(merger), c.rows);
    }
}

// One column position, taken from one row, serves the whole result. Side by side, array 1 counts
// as three cells wide, so the d2 row gets an empty cell before e1. By date, the d9 row puts e1 at
// index 3, and the shorter d1 row ends with four cells against five.
TEST(ErrorDataTest, ErrorColumnsFollowTheColumnsOfTheFirstRow) {
    const struct {
        const char* what;
        MergerOptions options;
        RowTable data;
        Strings rows;
    } kCases[] = {
        {"side by side: the width of each array's first row",
         {.mergeByDate = false},
         Table({{Date(1), 1.0, 2.0}, {Date(2), 3.0}}),
         {"d2 3 _ 'e1' d9 9", "d1 1 2 _ _ _"}},
        {"by date: the layout of the newest row",
         {},
         Table({{Date(1), 10.0}, {Date(2), 20.0, 21.0}}),
         {"d9 _ _ 'e1' 9", "d2 20 21 _ _", "d1 10 _ _"}},
        // The newest rows are trimmed, yet the layout still comes from the first row the merge produced.
        {"by date, oldest rows kept",
         {.keepFirstRows = true, .rowLimit = 1},
         Table({{Date(1), 10.0}, {Date(2), 20.0, 21.0}, {Date(3), 30.0, 31.0}}),
         {"d1 10 _ 'e1'"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        RowTable data = c.data;
        RowTable errors = Table({{Variant(L"e1")}});
        RowTable last = Table({{Date(9), 9.0}});
        merger.AddArray(data, 1, false);
        merger.AddArray(errors, 2, true);
        merger.AddArray(last, 3, false);
        EXPECT_EQ(MergeRendered(merger), c.rows);
    }
}

// The first merge moves one header row out of errors, leaving two. If the second took another, e1
// would be lost and e2 would stand beside d2.
TEST(ErrorDataTest, ALaterMergeStartsBelowTheHeaderRows) {
    auto merger = MakeMerger({.nbHeaderRows = 1});
    RowTable prices = Table({{Variant(L"T"), Variant(L"P")}, {Date(1), 1.0}, {Date(2), 2.0}});
    RowTable errors = Table({{Variant(L"ErrT")}, {Variant(L"e1")}, {Variant(L"e2")}});
    merger.AddArray(prices, 1, false);
    merger.AddArray(errors, 2, true);
    const Strings rows = {"'T' 'P' 'ErrT'", "d2 2 'e1'", "d1 1 'e2'"};
    EXPECT_EQ(MergeRendered(merger), rows);
    EXPECT_EQ(errors->size(), 2u);  // its header row is taken off once, by the first merge
    EXPECT_EQ(MergeRendered(merger), rows);
    EXPECT_EQ(errors->size(), 2u);
}

TEST(ErrorDataTest, ALaterMergeStartsBelowTheHeaderRowsActuallyKept) {
    // An absurd header count: the first merge fails with two header rows kept, the arrays untouched.
    auto merger = MakeMerger({.nbHeaderRows = 1000000000});
    RowTable prices = Table({{Date(1), 1.0}, {Date(2), 2.0}, {Date(3), 3.0}});
    RowTable errors = Table({{Variant(L"e1")}});
    merger.AddArray(prices, 1, false);
    merger.AddArray(errors, 2, true);
    RowTable destination;
    EXPECT_EQ(merger.Merge(destination), E_FAIL);
    // The kept rows are days 1 and 2 of prices. Prices still holds its three rows, so the next
    // merge shows both days twice, as headers and as data.
    EXPECT_EQ(LumvarElementMergerPeer::HeaderArray(merger)->size(), 2u);
    // The error rows start below those two, not a billion rows down.
    EXPECT_EQ(MergeRendered(merger), (Strings{"d1 1", "d2 2", "d3 3 'e1'", "d2 2 _", "d1 1 _"}));
}

// The error column is at index 2, after date and price, but the header has just T, so an empty
// cell fills index 1 and ErrT stands above e1.
TEST(ErrorDataTest, AHeaderRowTooShortForTheErrorColumnIsPadded) {
    auto merger = MakeMerger({.nbHeaderRows = 1});
    RowTable prices = Table({{Variant(L"T")}, {Date(1), 1.0}});
    RowTable errors = Table({{Variant(L"ErrT")}, {Variant(L"e1")}});
    merger.AddArray(prices, 1, false);
    merger.AddArray(errors, 2, true);
    EXPECT_EQ(MergeRendered(merger), (Strings{"'T' _ 'ErrT'", "d1 1 'e1'"}));
}

#if QUIL_STANDIN_PLATFORM
TEST(ErrorDataTest, AFailedCopyLeavesTheRowWithoutItsErrorCells) {
    auto merger = MakeMerger();
    RowTable prices = Table({{Date(1), 1.0}});
    RowTable errors = Table({{Variant(L"e1"), Variant(L"e2")}});
    merger.AddArray(prices, 1, false);
    merger.AddArray(errors, 2, true);
    RowTable destination;
    // The failure is armed by a count of allocations, so the copies must come in a fixed order, on
    // one thread.
    const COneMergeThread oneThread;
    ArmStringAllocationFailure(2);  // the copy of "e2"
    EXPECT_THROW(merger.Merge(destination), VariantError);
    ArmStringAllocationFailure(0);
    EXPECT_EQ(Testing::Render(LumvarElementMergerPeer::DestArray(merger)), Strings{"d1 1"});
}
#endif

// Without data arrays there is one row, made of the first cell of each error array's first row; x
// and n1 are dropped.
TEST(ErrorDataTest, OnlyErrorArraysGiveOneRowOfFirstCells) {
    auto merger = MakeMerger();
    RowTable e1 = Table({{Variant(L"m1"), Variant(L"x")}, {Variant(L"n1")}});
    RowTable e2 = Table({{}});
    RowTable e3 = Table({{Variant(L"m3")}});
    merger.AddArray(e1, 1, true);
    merger.AddArray(e2, 2, true);
    merger.AddArray(e3, 3, true);
    // e2's row has no first cell: an empty cell keeps e3 in its column.
    EXPECT_EQ(MergeRendered(merger), (Strings{"'m1' _ 'm3'"}));
    EXPECT_EQ(merger.GetNbOfDataRows(), 1);

    // Unlike e2, which has one row without cells, this array has no first row to read, so the
    // merge throws.
    RowTable none = EmptyTable();
    merger.AddArray(none, 4, true);
    RowTable destination;
    EXPECT_THROW(merger.Merge(destination), std::out_of_range);
}

// Id 0 puts the empty cell before the price column but still behind the date header T; with
// noDateColumn T is gone and the empty cell comes first.
TEST(ErrorDataTest, WithoutDataRowsTheHeaderRowsGetOneEmptyCellPerErrorArray) {
    const struct {
        const char* what;
        MergerOptions options;
        std::uint32_t errorId;
        Strings rows;
    } kCases[] = {
        {"after the data array", {.nbHeaderRows = 1}, 2, {"'T' 'P' _"}},
        {"before the data array", {.nbHeaderRows = 1}, 0, {"'T' _ 'P'"}},
        {"no date column", {.nbHeaderRows = 1, .noDateColumn = true}, 0, {"_ 'P'"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        // The data row's date cell is text, so the merge stops before building any row.
        RowTable prices = Table({{Variant(L"T"), Variant(L"P")}, {Variant(L"none"), 1.0}});
        RowTable errors = Table({{Variant(L"ErrT")}, {Variant(L"e1")}});
        merger.AddArray(prices, 1, false);
        merger.AddArray(errors, static_cast<int>(c.errorId), true);
        EXPECT_EQ(MergeRendered(merger), c.rows);
        // A later merge inserts nothing more: the kept header row already has the cell.
        EXPECT_EQ(MergeRendered(merger), c.rows);
        // Both rows are still in place: on this path no header row is taken off the error array.
        EXPECT_EQ(errors->size(), 2u);
    }
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
