#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merger_peer.h"
#include "merger_testing.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::Render;
using Testing::Table;
using Strings = std::vector<std::string>;

// Two header rows (titles, then units) above two dated rows.
RowTable Titled(const wchar_t* name, double base) {
    return Table({{Variant(L"Date"), Variant(name), Variant(L"Vol")},
                  {Variant(L"day"), Variant(L"usd"), Variant(L"n")},
                  {Date(1), base + 1, base + 2},
                  {Date(2), base + 3, base + 4}});
}

TEST(HeaderExtractionTest, HeaderRowsOnTopOfTheMerge) {
    const struct {
        const char* what;
        MergerOptions options;
        Strings rows;
    } kCases[] = {
        {"by date",
         {.nbHeaderRows = 2},
         {"'Date' 'P' 'Vol' 'Q' 'Vol'", "'day' 'usd' 'n' 'usd' 'n'", "d2 13 14 23 24", "d1 11 12 21 22"}},
        {"by date, blank date title",
         {.nbHeaderRows = 2, .blankDateTitle = true},
         {"'' 'P' 'Vol' 'Q' 'Vol'", "'day' 'usd' 'n' 'usd' 'n'", "d2 13 14 23 24", "d1 11 12 21 22"}},
        {"by date, no date column",
         {.nbHeaderRows = 2, .blankDateTitle = true, .noDateColumn = true},
         {"'P' 'Vol' 'Q' 'Vol'", "'usd' 'n' 'usd' 'n'", "13 14 23 24", "11 12 21 22"}},
        {"side by side: whole rows, the title never blanked",
         {.mergeByDate = false, .ascending = true, .nbHeaderRows = 1, .blankDateTitle = true},
         {"'Date' 'P' 'Vol' 'Date' 'Q' 'Vol'", "'day' 'usd' 'n' 'day' 'usd' 'n'", "d1 11 12 d1 21 22",
          "d2 13 14 d2 23 24"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        RowTable p = Titled(L"P", 10);
        RowTable q = Titled(L"Q", 20);
        merger.AddArray(p, 1, false);
        merger.AddArray(q, 2, false);
        EXPECT_EQ(MergeRendered(merger), c.rows);
        const auto headerRows = static_cast<std::size_t>(c.options.nbHeaderRows);
        EXPECT_EQ(p->size(), 4 - headerRows);  // the caller sees its arrays shortened
        EXPECT_EQ(LumvarElementMergerPeer::HeaderArray(merger)->size(), headerRows);
    }
}

TEST(HeaderExtractionTest, ALaterMergeReusesTheKeptHeaderRows) {
    auto merger = MakeMerger({.nbHeaderRows = 2});
    RowTable p = Titled(L"P", 10);
    merger.AddArray(p, 1, false);
    RowTable destination;
    ASSERT_EQ(merger.Merge(destination), S_OK);
    const Row title = destination->front();

    p->push_back(Testing::MakeRow({Date(3), 15.0, 16.0}));
    EXPECT_EQ(MergeRendered(merger),
              (Strings{"'Date' 'P' 'Vol'", "'day' 'usd' 'n'", "d3 15 16", "d2 13 14", "d1 11 12"}));
    EXPECT_EQ(destination->front(), title);  // shared with the header table, not copied
    EXPECT_EQ(p->size(), 3u);

    merger.CleanHeaderArray();  // the next merge takes the first two rows off again
    EXPECT_EQ(MergeRendered(merger), (Strings{"d1 11 12", "d2 13 14", "d3 15 16"}));
    EXPECT_EQ(p->size(), 1u);
}

TEST(HeaderExtractionTest, AnArrayWithoutARowBelowItsHeaderFails) {
    auto merger = MakeMerger({.nbHeaderRows = 2});
    RowTable p = Titled(L"P", 10);
    RowTable shortArray = Table({{Variant(L"Date"), Variant(L"S")}, {Variant(L"day"), Variant(L"usd")}});
    merger.AddArray(p, 1, false);
    merger.AddArray(shortArray, 2, false);
    RowTable destination = Table({{Date(9)}});
    const RowTable before = destination;
    LumvarElementMergerPeer::DestArray(merger)->push_back(Testing::MakeRow({Date(8)}));

    EXPECT_EQ(merger.Merge(destination), E_FAIL);
    EXPECT_EQ(destination, before);
    EXPECT_EQ(Render(LumvarElementMergerPeer::DestArray(merger)), Strings{"d8"});
    // The first header row was complete and stays; no array was shortened.
    EXPECT_EQ(Render(LumvarElementMergerPeer::HeaderArray(merger)), Strings{"'Date' 'P' 'Vol' 'S'"});
    EXPECT_EQ(p->size(), 4u);
    EXPECT_EQ(shortArray->size(), 2u);

    RowTable empty = Testing::EmptyTable();
    auto withEmpty = MakeMerger({.nbHeaderRows = 1});
    withEmpty.AddArray(empty, 1, false);
    EXPECT_EQ(withEmpty.Merge(destination), E_FAIL);
}

TEST(HeaderExtractionTest, ANegativeCountMeansNoHeaderRows) {
    auto merger = MakeMerger({.nbHeaderRows = -3});
    RowTable p = Table({{Date(1), 1.0}, {Date(2), 2.0}});
    RowTable errors = Table({{Variant(L"e1")}, {Variant(L"e2")}});
    merger.AddArray(p, 1, false);
    merger.AddArray(errors, 2, true);
    EXPECT_EQ(MergeRendered(merger), (Strings{"d2 2 'e1'", "d1 1 'e2'"}));
    EXPECT_EQ(MergeRendered(merger), (Strings{"d2 2 'e1'", "d1 1 'e2'"}));
    EXPECT_EQ(p->size(), 2u);
    EXPECT_EQ(errors->size(), 2u);
    EXPECT_TRUE(LumvarElementMergerPeer::HeaderArray(merger)->empty());
}

TEST(HeaderExtractionTest, ATableRegisteredTwiceLosesItsHeaderRowsTwice) {
    auto merger = MakeMerger({.mergeByDate = false, .nbHeaderRows = 2});
    RowTable p = Table({{Variant(L"T")}, {Variant(L"u")}, {Date(1)}});
    merger.AddArray(p, 1, false);
    merger.AddArray(p, 2, false);
    // Both registrations read the same header rows; removing them twice stops at the table's end.
    EXPECT_EQ(MergeRendered(merger), (Strings{"'T' 'T'", "'u' 'u'"}));
    EXPECT_TRUE(p->empty());
}

TEST(HeaderExtractionTest, ATableRegisteredAsDataAndAsErrorsLosesBothRegistrationsHeaderRows) {
    auto merger = MakeMerger({.ascending = true, .nbHeaderRows = 1});
    RowTable p = Table({{Variant(L"T"), Variant(L"v")}, {Date(1), 10.0}, {Date(2), 20.0}});
    merger.AddArray(p, 1, false);
    merger.AddArray(p, 2, true);
    // The error columns read the table below the header row its data registration loses.
    EXPECT_EQ(MergeRendered(merger), (Strings{"'T' 'v' d1 10", "d1 10 d2 20", "d2 20 _ _"}));
    EXPECT_EQ(p->size(), 1u);
}

TEST(HeaderExtractionTest, OnlyErrorArraysGiveTheirFirstCells) {
    auto merger = MakeMerger({.nbHeaderRows = 2});
    RowTable e1 = Table({{Variant(L"E1"), Variant(L"x")}, {}, {Variant(L"m1")}});
    RowTable e2 = Table({{Variant(L"E2")}, {Variant(L"u2")}, {Variant(L"m2"), Variant(L"y")}});
    merger.AddArray(e1, 1, true);
    merger.AddArray(e2, 2, true);
    // An empty header row has no first cell: an empty cell keeps the next array in its column.
    EXPECT_EQ(MergeRendered(merger), (Strings{"'E1' 'E2'", "_ 'u2'", "'m1' 'm2'"}));
    EXPECT_EQ(e1->size(), 3u);  // nothing is taken off

    auto tooShort = MakeMerger({.nbHeaderRows = 2});
    RowTable one = Table({{Variant(L"E")}});
    tooShort.AddArray(one, 1, true);
    RowTable destination;
    EXPECT_THROW(tooShort.Merge(destination), std::out_of_range);
}

// A cell of a tag no platform copies (15 is invalid on Windows too): a copy of it throws
// VariantError(DISP_E_BADVARTYPE). It is moved into place, since a copy would throw.
Variant Uncopyable() {
    Variant cell;
    cell.vt = 15;
    return cell;
}

// Makes a cell the number 7 in place, an uncopyable one included (assigning to it would try to clear it
// and fail; clearing it fails and leaves it as it is).
void Repair(Variant& cell) {
    VariantClear(&cell);
    cell.vt = VT_R8;
    cell.dblVal = 7;
}

TEST(HeaderExtractionTest, AMergeThatThrowsLeavesTheArraysAndTheHeaderAsTheyWere) {
    const struct {
        const char* what;
        MergerOptions options;
        int array;  // where the uncopyable cell sits: 0 prices, 1 errors, 2 notes
        std::size_t row;
        std::size_t column;
    } kCases[] = {
        {"by date, a data row", {.nbHeaderRows = 1}, 2, 2, 1},
        {"by date, an error row", {.nbHeaderRows = 1, .blankDateTitle = true}, 1, 1, 0},
        {"by date, oldest rows kept", {.keepFirstRows = true, .rowLimit = 2, .nbHeaderRows = 1}, 0, 1, 1},
        {"side by side, a data row", {.mergeByDate = false, .nbHeaderRows = 1}, 0, 3, 1},
        {"side by side, an error row", {.mergeByDate = false, .nbHeaderRows = 1}, 1, 2, 1},
    };
    const auto makeArrays = [] {
        return std::vector<RowTable>{
            Table({{Variant(L"Date"), Variant(L"P")}, {Date(1), 1.0}, {Date(2), 2.0}, {Date(4), 4.0}}),
            Table({{Variant(L"Errors")}, {Variant(L"late")}, {Variant(L"stale"), Variant(L"twice")}}),
            Table({{Variant(L"Date"), Variant(L"N")}, {Date(2), 20.0}, {Date(3), 30.0}})};
    };
    const auto registerArrays = [](CLumvarElementMerger& merger, std::vector<RowTable>& arrays) {
        merger.AddArray(arrays[0], 1, false);
        merger.AddArray(arrays[1], 2, true);
        merger.AddArray(arrays[2], 3, false);
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<RowTable> arrays = makeArrays();
        Variant& bad = (*(*arrays[c.array])[c.row])[c.column];
        bad = Uncopyable();
        std::vector<Strings> before;
        before.reserve(arrays.size());
        for (const RowTable& table : arrays) {
            before.push_back(Render(table));
        }
        auto merger = MakeMerger(c.options);
        registerArrays(merger, arrays);
        RowTable destination;
        EXPECT_THROW(merger.Merge(destination), VariantError);
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            EXPECT_EQ(Render(arrays[i]), before[i]) << "array " << i;
        }
        EXPECT_TRUE(LumvarElementMergerPeer::HeaderArray(merger)->empty());

        // Once the cell can be copied, the merge gives what a merger that never failed gives.
        Repair(bad);
        std::vector<RowTable> fresh = makeArrays();
        Repair((*(*fresh[c.array])[c.row])[c.column]);
        auto reference = MakeMerger(c.options);
        registerArrays(reference, fresh);
        const Strings expected = MergeRendered(reference);
        EXPECT_EQ(MergeRendered(merger), expected);
        EXPECT_EQ(MergeRendered(merger), expected);  // and so does a later merge
    }
}

TEST(HeaderExtractionTest, EachArraysHeaderRowIsCopiedBeforeItsEndIsTested) {
    auto merger = MakeMerger({.nbHeaderRows = 1});
    RowTable titled = Table({{Variant(L"Date"), Variant()}, {Date(1), 1.0}});
    (*titled->front())[1] = Uncopyable();
    RowTable onlyTitles = Table({{Variant(L"Date"), Variant(L"S")}});
    merger.AddArray(titled, 1, false);
    merger.AddArray(onlyTitles, 2, false);
    RowTable destination;
    // The first array's title cannot be copied: that fails the merge before the second array's end does.
    EXPECT_THROW(merger.Merge(destination), VariantError);
    EXPECT_TRUE(LumvarElementMergerPeer::HeaderArray(merger)->empty());
    EXPECT_EQ(titled->size(), 2u);

    // The other way round the first array runs out before the second one's title is read.
    auto reversed = MakeMerger({.nbHeaderRows = 1});
    reversed.AddArray(onlyTitles, 1, false);
    reversed.AddArray(titled, 2, false);
    EXPECT_EQ(reversed.Merge(destination), E_FAIL);
    EXPECT_EQ(titled->size(), 2u);
    EXPECT_EQ(onlyTitles->size(), 1u);
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
