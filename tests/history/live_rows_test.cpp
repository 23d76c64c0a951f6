/*
 * Feeds single points into tables already registered with a merger and checks what AddRow and
 * UpdateLastRow return and what they leave in the tables. A table has to be registered through
 * AddArray first, and the later calls pick it by the number given there. The merger changes the
 * registered table itself, so the tests read the result through the handle they kept. The last
 * test carries such points on into a second Merge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar_testing.h"
#include "merger_testing.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::EmptyTable;
using Testing::MakeRow;
using Testing::Render;
using Testing::Table;
using Strings = std::vector<std::string>;

RowTable DaysOneToThree() {
    return Table({{Date(1), 1.0}, {Date(2), 2.0}, {Date(3), 3.0}});
}

// An empty row handle gives E_INVALIDARG and a number without a registered array gives E_FAIL.
// Only number 1 is registered, so 2 and -1 both fail. The size check at the end shows that no
// refused call left a row behind.
TEST(LiveRowsTest, RefusedArguments) {
    auto merger = MakeMerger();
    RowTable series = DaysOneToThree();
    merger.AddArray(series, 1, false);
    Row none;
    Row point = MakeRow({Date(4), 4.0});
    EXPECT_EQ(merger.AddRow(none, 1, false, false, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(merger.AddRow(point, 2, false, false, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(merger.AddRow(point, -1, false, false, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(merger.UpdateLastRow(none, 1), E_INVALIDARG);
    EXPECT_EQ(merger.UpdateLastRow(point, 2), E_FAIL);
    EXPECT_EQ(series->size(), 3u);
}

// The newest row is swapped for the given one rather than having its cells overwritten: back() is
// the very handle passed in. On an array without rows there is nothing to replace, so the point
// becomes its first row.
TEST(LiveRowsTest, UpdateLastRowReplacesTheNewestPoint) {
    auto merger = MakeMerger();
    RowTable series = DaysOneToThree();
    RowTable empty = EmptyTable();
    merger.AddArray(series, 1, false);
    merger.AddArray(empty, 2, false);
    Row point = MakeRow({Date(3), 30.0});
    EXPECT_EQ(merger.UpdateLastRow(point, 1), S_OK);
    EXPECT_EQ(Render(series), (Strings{"d1 1", "d2 2", "d3 30"}));
    EXPECT_EQ(series->back(), point);
    EXPECT_EQ(merger.UpdateLastRow(point, 2), S_OK);
    EXPECT_EQ(Render(empty), Strings{"d3 30"});
}

// Refusing a point because of the limit still returns S_OK, so only the rows tell the cases apart.
// Filling from day 3 to a point on day 6 adds blank rows for days 4, 5 and 6, the point's own day
// included, and then the point. With a limit of 3 that leaves d5, the blank d6 and the point. When
// the first rows are kept, blank d3 takes the last free place and the point finds no room.
TEST(LiveRowsTest, TheRowLimitOfAddRow) {
    const struct {
        const char* what;
        MergerOptions options;
        RowTable series;
        double newDay;
        bool fillGaps;
        Strings rows;
    } kCases[] = {
        {"a full array drops its oldest row",
         {.rowLimit = 3},
         DaysOneToThree(),
         4,
         false,
         {"d2 2", "d3 3", "d4 4"}},
        {"keeping the first rows, a full array refuses the point",
         {.keepFirstRows = true, .rowLimit = 3},
         DaysOneToThree(),
         4,
         false,
         {"d1 1", "d2 2", "d3 3"}},
        {"an array longer than the limit keeps growing",
         {.rowLimit = 2},
         DaysOneToThree(),
         4,
         false,
         {"d1 1", "d2 2", "d3 3", "d4 4"}},
        {"filled days count towards the limit",
         {.rowLimit = 3},
         DaysOneToThree(),
         6,
         true,
         {"d5 _", "d6 _", "d6 4"}},
        {"filled days fill the room first",
         {.keepFirstRows = true, .rowLimit = 3},
         Table({{Date(1), 1.0}, {Date(2), 2.0}}),
         6,
         true,
         {"d1 1", "d2 2", "d3 _"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger(c.options);
        // This copies the handle, not the rows: AddRow changes the case's own table, which is why
        // the cases must not share one.
        RowTable series = c.series;
        merger.AddArray(series, 1, false);
        Row point = MakeRow({Date(c.newDay), 4.0});
        EXPECT_EQ(merger.AddRow(point, 1, c.fillGaps, false, nullptr, nullptr), S_OK);
        EXPECT_EQ(Render(series), c.rows);
    }
}

TEST(LiveRowsTest, PointsAppendedBetweenMergesShowInTheNextMerge) {
    auto merger = MakeMerger({.typeNull = Tools::NullPreviousValue, .rowLimit = 4, .nbHeaderRows = 1});
    RowTable prices = Table({{Variant(L"Date"), Variant(L"P")}, {Date(1), 10.0}, {Date(2), 11.0}});
    RowTable volumes = Table({{Variant(L"Date"), Variant(L"V")}, {Date(1), 5.0}, {Date(2), 6.0}});
    merger.AddArray(prices, 1, false);
    merger.AddArray(volumes, 2, false);
    RowTable shown;
    ASSERT_EQ(merger.Merge(shown), S_OK);
    EXPECT_EQ(Render(shown), (Strings{"'Date' 'P' 'V'", "d2 11 6", "d1 10 5"}));

    // Saturday and Sunday (days 7 and 8 counted from a Saturday, day 0) are holidays.
    Testing::CFakeCalendar weekdays({7, 8});
    // Day 9 is two working days after day 6, the last filled day before the weekend, so the fill
    // skips 7 and 8.
    Row price = MakeRow({Date(9), 12.0});
    ASSERT_EQ(merger.AddRow(price, 1, true, true, nullptr, &weekdays), S_OK);
    // The header row counts too: header, d1, d2 and d3 exactly reach the limit of 4, so volumes
    // lose nothing.
    Row volume = MakeRow({Date(3), 7.0});
    ASSERT_EQ(merger.AddRow(volume, 2, false, false, nullptr, nullptr), S_OK);
    Row corrected = MakeRow({Date(3), 8.0});
    ASSERT_EQ(merger.UpdateLastRow(corrected, 2), S_OK);

    // Prices were filled for days 3 to 6 and 9 and kept to the newest four before the point dropped the
    // oldest; volumes repeat their last point.
    EXPECT_EQ(Render(prices), (Strings{"d5 11", "d6 11", "d9 11", "d9 12"}));
    ASSERT_EQ(merger.Merge(shown), S_OK);
    // The header has been pushed out of prices, yet the merge still shows it and takes all four
    // remaining price rows as data. Day 9 appears twice because prices hold two points for it, the
    // later one first.
    EXPECT_EQ(Render(shown), (Strings{"'Date' 'P' 'V'", "d9 12 8", "d9 11 8", "d6 11 8", "d5 11 8"}));
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
