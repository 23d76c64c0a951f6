/*
 * Tests the store behind the merger, which maps a symbol and a field to a list of cell positions.
 * Positions are added one at a time without duplicates and read back by copying the list out.
 * Copies of a merger share nothing with their source.
 */
#include "quil/mix_elements_merger.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "position_testing.h"

namespace QUIL::DataProvider::Instrument {
namespace {

TEST(MixElementsMergerTest, RecordsEachPositionOnceInTheOrderGiven) {
    // A repeat is looked for in the whole list and not only at its end: (4,2), (1,2), (4,2), (0,0)
    // keeps the first (4,2) in front and drops the third entry.
    const struct {
        const char* name;
        std::vector<std::pair<long, long>> recorded;
        const char* positions;
    } kCases[] = {
        {"same cell twice", {{1, 2}, {1, 2}}, "(1,2)"},
        {"two cells", {{1, 2}, {4, 2}}, "(1,2)(4,2)"},
        {"kept in order, not sorted", {{4, 2}, {1, 2}, {4, 2}, {0, 0}}, "(4,2)(1,2)(0,0)"},
        {"same row, other column", {{1, 2}, {1, 3}}, "(1,2)(1,3)"},
        {"signed", {{-1, 9}}, "(-1,9)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CMixElementsMerger merger;
        for (const auto& [row, col] : c.recorded) {
            merger.AddSymbolFieldPositions(L"ACME", L"LAST", row, col);
        }
        EXPECT_EQ(PositionsOf(merger, L"ACME", L"LAST"), c.positions);
    }
}

TEST(MixElementsMergerTest, KeepsSymbolsAndFieldsApart) {
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"BID", 1, 2);
    merger.AddSymbolFieldPositions(L"MSFT", L"LAST", 2, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 5, 2);
    EXPECT_EQ(PositionsOf(merger, L"ACME", L"LAST"), "(1,2)(5,2)");
    EXPECT_EQ(PositionsOf(merger, L"ACME", L"BID"), "(1,2)");
    EXPECT_EQ(PositionsOf(merger, L"MSFT", L"LAST"), "(2,2)");
    // Both the symbol and the field are known here, but never as a pair, so the lookup must not
    // find anything.
    EXPECT_EQ(PositionsOf(merger, L"MSFT", L"BID"), "none");
}

TEST(MixElementsMergerTest, LookupReplacesTheListOnlyWhenThePairIsRecorded) {
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 4, 2);

    // The seeded (9,9) tells an untouched list from an emptied one after a failed lookup. After
    // the successful one its absence shows that the result replaces the old content and is not
    // appended to it.
    std::list<CPosition> positions{CPosition(9, 9)};
    EXPECT_EQ(merger.GetSymbolFieldPositions(L"ACME", L"BID", positions), S_FALSE);
    EXPECT_EQ(merger.GetSymbolFieldPositions(L"MSFT", L"LAST", positions), S_FALSE);
    EXPECT_EQ(Render(positions), "(9,9)");

    EXPECT_EQ(merger.GetSymbolFieldPositions(L"ACME", L"LAST", positions), S_OK);
    EXPECT_EQ(Render(positions), "(1,2)(4,2)");
}

TEST(MixElementsMergerTest, CopiesAreDeepAndIndependent) {
    CMixElementsMerger source(SIZE{3, 4});
    source.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);

    CMixElementsMerger copy(source);
    CMixElementsMerger assigned;
    // Content of its own lets the test see that assignment drops the old entries and does not
    // merge them with the new ones.
    assigned.AddSymbolFieldPositions(L"MSFT", L"BID", 7, 7);
    assigned = source;
    // Changes the copy and the source after copying, each in a different place, so that shared
    // storage would show up on the other side.
    copy.AddSymbolFieldPositions(L"ACME", L"LAST", 3, 2);
    source.AddSymbolFieldPositions(L"ACME", L"BID", 0, 1);

    EXPECT_EQ(PositionsOf(source, L"ACME", L"LAST"), "(1,2)");
    EXPECT_EQ(PositionsOf(copy, L"ACME", L"LAST"), "(1,2)(3,2)");
    EXPECT_EQ(PositionsOf(copy, L"ACME", L"BID"), "none");
    EXPECT_EQ(PositionsOf(assigned, L"ACME", L"LAST"), "(1,2)");
    EXPECT_EQ(PositionsOf(assigned, L"MSFT", L"BID"), "none");
    EXPECT_FALSE(copy.IsPartialTable());
    EXPECT_FALSE(assigned.IsPartialTable());

    CMixElementsMerger& self = assigned;
    // An assignment that cleared its target before reading the source would lose the entries here.
    assigned = self;
    EXPECT_EQ(PositionsOf(assigned, L"ACME", L"LAST"), "(1,2)");
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
