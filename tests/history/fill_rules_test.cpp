/*
 * Checks how a merge by date fills the dates a series has no point for: by the merge's rule or one
 * set for that series, and up to a maximum age in days or business days, past which a marker takes
 * the value's place. Typically one series supplies the dates, a second one has the gaps, and the
 * rendered rows are compared, newest first. A fake calendar refuses chosen days and records what
 * it was asked. Further tests cover refused settings, copies of a merger, gap filling through
 * AddRow, and merges that the settings must not affect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
using Testing::MakeRow;
using Testing::Render;
using Testing::Table;
using Strings = std::vector<std::string>;

// Day 0 was a Saturday: days 6, 13 and 20 are Fridays.
std::set<double> Weekends() {
    std::set<double> days;
    // Five weeks are marked, from days 0 and 1 to days 28 and 29; days 30 to 34 are weekdays, so
    // the set holds for series up to day 34.
    for (double week = 0; week < 35; week += 7) {
        days.insert({week, week + 1});
    }
    return days;
}

// A daily series from day first to day last, each value 100 + its day.
RowTable Daily(int first, int last) {
    // Both ends are included. The value names its day, so an expected row such as d12 112 shows
    // that dates and values stayed together.
    RowTable table = Testing::EmptyTable();
    for (int day = first; day <= last; ++day) {
        table->push_back(MakeRow({Date(day), 100.0 + day}));
    }
    return table;
}

// The dates of every row come from the first series; the second is the one filled.
Strings MergeWith(CLumvarElementMerger& merger, RowTable dates, RowTable filled) {
    merger.AddArray(dates, 1, false);
    merger.AddArray(filled, 2, false);
    return MergeRendered(merger);
}

TEST(FillRulesTest, EachSeriesFollowsItsOwnRule) {
    // Series 3 has no rule of its own and falls back on the merge's NullNA. On day 2 series 1
    // carries its 10 forward from day 1, while series 2 has no point on day 1 and its rule leaves
    // the cell empty.
    auto merger = MakeMerger({.typeNull = Tools::NullNA, .ascending = true});
    RowTable prices = Table({{Date(1), 10.0}, {Date(3), 30.0}});
    RowTable volumes = Table({{Date(2), 200.0}, {Date(3), 300.0}});
    RowTable other = Table({{Date(3), 3.0}});
    merger.AddArray(prices, 1, false);
    merger.AddArray(volumes, 2, false);
    merger.AddArray(other, 3, false);
    EXPECT_EQ(merger.SetSeriesFillRule(1, Tools::NullPreviousValue), S_OK);
    EXPECT_EQ(merger.SetSeriesFillRule(2, Tools::NullBlank), S_OK);
    EXPECT_EQ(MergeRendered(merger), (Strings{"d1 10 _ '#N/A'", "d2 10 200 '#N/A'", "d3 30 300 3"}));

    // Starts as a rule that neither answer gives, so the checks hold only if the getter writes it.
    // For a series without a rule of its own it returns S_FALSE and still hands back the merge's
    // rule.
    Tools::TypeNull rule = Tools::NullZero;
    EXPECT_EQ(merger.GetSeriesFillRule(1, rule), S_OK);
    EXPECT_EQ(rule, Tools::NullPreviousValue);
    EXPECT_EQ(merger.GetSeriesFillRule(3, rule), S_FALSE);
    EXPECT_EQ(rule, Tools::NullNA);
    EXPECT_EQ(merger.ClearSeriesFillRule(1), S_OK);
    EXPECT_EQ(merger.ClearSeriesFillRule(1), S_FALSE);
    EXPECT_EQ(MergeRendered(merger).front(), "d1 10 _ '#N/A'");
    EXPECT_EQ(MergeRendered(merger)[1], "d2 '#N/A' 200 '#N/A'");
}

TEST(FillRulesTest, RefusedSettingsChangeNothing) {
    auto merger = MakeMerger({.typeNull = Tools::NullPreviousValue});
    ASSERT_EQ(merger.SetSeriesFillRule(1, Tools::NullZero), S_OK);
    ASSERT_EQ(merger.SetMaxFillAge(2, Tools::NullNA), S_OK);
    CFakeCalendar calendar;
    const double nan = std::nan("");
    EXPECT_EQ(merger.SetSeriesFillRule(-1, Tools::NullZero), E_INVALIDARG);
    EXPECT_EQ(merger.SetSeriesFillRule(1, Tools::NullCommonDatesOnly), E_INVALIDARG);
    EXPECT_EQ(merger.SetSeriesFillRule(1, static_cast<Tools::TypeNull>(7)), E_INVALIDARG);
    for (const double days : {-1.0, nan, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(merger.SetMaxFillAge(days, Tools::NullBlank), E_INVALIDARG);
    }
    // The marker for a point that is too old must be a fixed one: a rule that takes its value from
    // another point is refused.
    EXPECT_EQ(merger.SetMaxFillAge(1, Tools::NullPreviousValue), E_INVALIDARG);
    EXPECT_EQ(merger.SetMaxFillAgeInBusinessDays(-1, Tools::NullBlank, nullptr, &calendar), E_INVALIDARG);
    EXPECT_EQ(merger.SetMaxFillAgeInBusinessDays(1, Tools::NullCommonDatesOnly, nullptr, &calendar),
              E_INVALIDARG);
    EXPECT_EQ(merger.SetMaxFillAgeInBusinessDays(1, Tools::NullBlank, nullptr, nullptr), E_POINTER);
#if QUIL_STANDIN_PLATFORM
    BSTR name = SysAllocString(L"exchange");
    ArmStringAllocationFailure(1);
    // Here the copy of the name fails, and the call throws before the business day limit replaces
    // the one in days.
    EXPECT_THROW(merger.SetMaxFillAgeInBusinessDays(1, Tools::NullBlank, name, &calendar), VariantError);
    ArmStringAllocationFailure(0);
    SysFreeString(name);
#endif

    Tools::TypeNull rule = Tools::NullBlank;
    EXPECT_EQ(merger.GetSeriesFillRule(1, rule), S_OK);
    EXPECT_EQ(rule, Tools::NullZero);
    RowTable dates = Daily(1, 5);
    RowTable filled = Table({{Date(1), 1.0}});
    // Series 2 carries its day 1 value for two days: day 3 is exactly two days on and is filled,
    // day 4 is three and gets the marker.
    EXPECT_EQ(MergeWith(merger, dates, filled),
              (Strings{"d5 105 '#N/A'", "d4 104 '#N/A'", "d3 103 1", "d2 102 1", "d1 101 1"}));
    EXPECT_TRUE(calendar.asked.empty());
}

// The age is measured from the point that fills to the row: at the limit the point still fills.
TEST(FillRulesTest, AgeInDaysAtTheLimit) {
    const struct {
        const char* what;
        Tools::TypeNull rule;
        // Fractions count: 1.5 / 24 is 0.0625 of a day. The times 9:00 and 10:30 are the fractions
        // 0.375 and 0.4375, which binary holds exactly, so 10:30 lies precisely on the limit and
        // is filled, while 10:45 is past it.
        double days;
        RowTable dates;
        RowTable filled;
        Strings rows;
    } kCases[] = {
        {"previous value, two days",
         Tools::NullPreviousValue,
         2,
         Daily(10, 13),
         Table({{Date(10), 1.0}}),
         {"d13 113 '#N/A'", "d12 112 1", "d11 111 1", "d10 110 1"}},
        {"next value, one day",
         Tools::NullNextValue,
         1,
         Daily(10, 14),
         Table({{Date(10), 1.0}, {Date(14), 4.0}}),
         {"d14 114 4", "d13 113 4", "d12 112 '#N/A'", "d11 111 '#N/A'", "d10 110 1"}},
        {"ninety minutes",
         Tools::NullPreviousValue,
         1.5 / 24,
         Table({{Date(10 + 9 / 24.0), 1.0}, {Date(10 + 10.5 / 24), 2.0}, {Date(10 + 10.75 / 24), 3.0}}),
         Table({{Date(10 + 9 / 24.0), 9.0}}),
         {"d10.4479 3 '#N/A'", "d10.4375 2 9", "d10.375 1 9"}},
        {"zero days: only the point's own date",
         Tools::NullPreviousValue,
         0,
         Daily(10, 11),
         Table({{Date(10), 1.0}}),
         {"d11 111 '#N/A'", "d10 110 1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger({.typeNull = c.rule});
        ASSERT_EQ(merger.SetMaxFillAge(c.days, Tools::NullNA), S_OK);
        EXPECT_EQ(MergeWith(merger, c.dates, c.filled), c.rows);
    }
}

// With weekends refused: a Friday's point (day 6) is 0 business days old on the weekend and 1 on Monday.
TEST(FillRulesTest, AgeInBusinessDays) {
    const struct {
        const char* what;
        Tools::TypeNull rule;
        // The age counts the accepted days going from the point to the row, the point's own day
        // left out and the row's day included. From Friday 6, days 7 and 8 add nothing, Monday 9
        // makes 1 and Tuesday 10 makes 2, so a limit of 1 fills up to Monday. The next value
        // counts backwards in the same way: from Monday 9, days 8 and 7 are 0 and Friday 6 is 1.
        int businessDays;
        std::set<double> refused;
        RowTable filled;
        Strings rows;  // of days 5 to 11, newest first
    } kCases[] = {
        {"Friday carried to Monday",
         Tools::NullPreviousValue,
         1,
         Weekends(),
         Table({{Date(6), 6.0}}),
         {"'0'", "'0'", "6", "6", "6", "6", "'0'"}},
        {"over the weekend only",
         Tools::NullPreviousValue,
         0,
         Weekends(),
         Table({{Date(6), 6.0}}),
         {"'0'", "'0'", "'0'", "6", "6", "6", "'0'"}},
        {"a point on a holiday",
         Tools::NullPreviousValue,
         1,
         Weekends(),
         Table({{Date(7), 7.0}}),
         {"'0'", "'0'", "7", "7", "7", "'0'", "'0'"}},
        {"a holiday on Monday too",
         Tools::NullPreviousValue,
         1,
         {0, 1, 7, 8, 9},
         Table({{Date(6), 6.0}}),
         {"'0'", "6", "6", "6", "6", "6", "'0'"}},
        {"next value back over the weekend",
         Tools::NullNextValue,
         0,
         Weekends(),
         Table({{Date(5), 5.0}, {Date(9), 9.0}}),
         {"'0'", "'0'", "9", "9", "9", "'0'", "5"}},
        {"next value, one business day",
         Tools::NullNextValue,
         1,
         Weekends(),
         Table({{Date(5), 5.0}, {Date(9), 9.0}}),
         {"'0'", "'0'", "9", "9", "9", "9", "5"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger({.typeNull = c.rule});
        CFakeCalendar calendar(c.refused);
        ASSERT_EQ(merger.SetMaxFillAgeInBusinessDays(c.businessDays, Tools::NullZero, nullptr, &calendar),
                  S_OK);
        RowTable dates = Daily(5, 11);
        Strings rows;
        for (const std::string& row : MergeWith(merger, dates, c.filled)) {
            // Keeps the last cell, the filled one. Cutting at the last space needs a marker
            // without a space, as '0' is; '#N/A ND' would be split.
            rows.push_back(row.substr(row.rfind(' ') + 1));
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// A series' single point: the previous value carries it forward within the age; the next value has
// nothing after it to carry, and neither rule fills a date before it.
TEST(FillRulesTest, ASeriesWithOnePoint) {
    for (const Tools::TypeNull rule : {Tools::NullPreviousValue, Tools::NullNextValue}) {
        SCOPED_TRACE(rule);
        auto merger = MakeMerger({.typeNull = rule});
        // The marker is not just for points that are too old: day 9 gets it too, having no earlier
        // point at all. Day 11 is one day from the point and can be filled, day 12 is two and
        // cannot.
        ASSERT_EQ(merger.SetMaxFillAge(1, Tools::NullNoData), S_OK);
        RowTable dates = Daily(9, 12);
        RowTable filled = Table({{Date(10), 1.0}});
        const Strings expected =
            rule == Tools::NullPreviousValue
                ? Strings{"d12 112 '#N/A ND'", "d11 111 1", "d10 110 1", "d9 109 '#N/A ND'"}
                : Strings{"d12 112 '#N/A ND'", "d11 111 '#N/A ND'", "d10 110 1", "d9 109 '#N/A ND'"};
        EXPECT_EQ(MergeWith(merger, dates, filled), expected);
    }
}

// The newest rows have no next value: with a bound they get its marker, without one empty cells.
TEST(FillRulesTest, NextValueAtTheNewestEnd) {
    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        auto merger = MakeMerger({.typeNull = Tools::NullNextValue});
        if (bounded) {
            // Thirty days is far more than the table spans, so the marker on day 3 comes from
            // having no next point and not from age.
            ASSERT_EQ(merger.SetMaxFillAge(30, Tools::NullNA), S_OK);
        }
        RowTable dates = Daily(1, 3);
        RowTable filled = Table({{Date(1), 1.0}, {Date(2), 2.0}});
        EXPECT_EQ(MergeWith(merger, dates, filled).front(), bounded ? "d3 103 '#N/A'" : "d3 103 _");
    }
}

// A long run of rows filled from one point asks the calendar about the days up to the first one too
// many business days away, once, not once per row.
TEST(FillRulesTest, BusinessDaysAreCountedOncePerPoint) {
    auto merger = MakeMerger({.typeNull = Tools::NullPreviousValue});
    CFakeCalendar calendar(Weekends());
    ASSERT_EQ(merger.SetMaxFillAgeInBusinessDays(2, Tools::NullBlank, nullptr, &calendar), S_OK);
    RowTable dates = Daily(6, 34);
    RowTable filled = Table({{Date(6), 6.0}, {Date(20), 20.0}});
    const Strings rows = MergeWith(merger, dates, filled);
    // Rows run newest first with no day missing from 34 down to 6, so day d is at index 34 - d.
    EXPECT_EQ(rows[34 - 25], "d25 125 _");
    EXPECT_EQ(rows[34 - 24], "d24 124 20");
    EXPECT_EQ(rows[34 - 11], "d11 111 _");
    EXPECT_EQ(rows[34 - 10], "d10 110 6");
    // Days 21 to 25 after Friday 20 (Wednesday 25 is the third business day), days 7 to 11 after Friday 6.
    EXPECT_EQ(calendar.asked, (std::vector<double>{21, 22, 23, 24, 25, 7, 8, 9, 10, 11}));
}

// The merger keeps its own copy of the calendar's name and hands each call a working copy, which the
// calendar may replace.
TEST(FillRulesTest, TheCalendarNameIsTheMergersOwn) {
    auto merger = MakeMerger({.typeNull = Tools::NullPreviousValue});
    CFakeCalendar calendar(Weekends());
    calendar.swapString = true;
    BSTR name = SysAllocString(L"exchange");
    ASSERT_EQ(merger.SetMaxFillAgeInBusinessDays(1, Tools::NullBlank, name, &calendar), S_OK);
    SysFreeString(name);
    RowTable dates = Daily(6, 12);
    RowTable filled = Table({{Date(6), 6.0}});
    MergeWith(merger, dates, filled);
    MergeRendered(merger);
    // Each merge asks about days 7, 8, 9 and 10, where the second business day passes the limit of
    // 1; two merges make eight calls. The swapped name lasts from one call to the next within a
    // merge, but names[4], the first of the second merge, comes from the merger's copy again.
    ASSERT_EQ(calendar.names.size(), 8u);
    EXPECT_EQ(calendar.names[0], L"exchange");
    EXPECT_EQ(calendar.names[1], L"swapped");
    EXPECT_EQ(calendar.names[4], L"exchange");
}

TEST(FillRulesTest, AFailingCalendarFailsTheMergeAndLeavesTheSettings) {
    auto merger = MakeMerger({.typeNull = Tools::NullPreviousValue});
    CFakeCalendar calendar(Weekends());
    calendar.failOn = 8;
    BSTR name = SysAllocString(L"exchange");
    ASSERT_EQ(merger.SetMaxFillAgeInBusinessDays(1, Tools::NullBlank, name, &calendar), S_OK);
    SysFreeString(name);
    RowTable dates = Daily(6, 10);
    RowTable filled = Table({{Date(6), 6.0}});
    merger.AddArray(dates, 1, false);
    merger.AddArray(filled, 2, false);
    RowTable destination;
    EXPECT_THROW(merger.Merge(destination), std::runtime_error);
    // No day matches -1, so the calendar answers again. Day 10 is the second business day after
    // day 6 and is left blank, which shows the limit is still set.
    calendar.failOn = -1;
    EXPECT_EQ(MergeRendered(merger).front(), "d10 110 _");
}

TEST(FillRulesTest, CopiesCarryTheSettingsAndChangeOnTheirOwn) {
    auto merger = MakeMerger({.typeNull = Tools::NullPreviousValue});
    ASSERT_EQ(merger.SetMaxFillAge(1, Tools::NullNA), S_OK);
    // The next value has nothing to take after day 1, so days 2 and 3 get the marker. Once the
    // copy drops both settings it goes back to the previous value without a limit, and the 1 fills
    // both days; the original must stay as it was.
    ASSERT_EQ(merger.SetSeriesFillRule(2, Tools::NullNextValue), S_OK);
    RowTable dates = Daily(1, 3);
    RowTable filled = Table({{Date(1), 1.0}});
    merger.AddArray(dates, 1, false);
    merger.AddArray(filled, 2, false);
    const Strings bounded = {"d3 103 '#N/A'", "d2 102 '#N/A'", "d1 101 1"};

    CLumvarElementMerger copy(merger);
    EXPECT_EQ(MergeRendered(copy), bounded);
    copy.ClearMaxFillAge();
    copy.ClearSeriesFillRule(2);
    EXPECT_EQ(MergeRendered(copy), (Strings{"d3 103 1", "d2 102 1", "d1 101 1"}));
    EXPECT_EQ(MergeRendered(merger), bounded);

    auto assigned = MakeMerger();
    assigned = merger;
    EXPECT_EQ(MergeRendered(assigned), bounded);
}

TEST(FillRulesTest, GapFillingFollowsTheSeriesRuleAndTheAge) {
    const struct {
        const char* what;
        Tools::TypeNull mergeRule;
        Tools::TypeNull seriesRule;
        Strings rows;
    } kCases[] = {
        {"previous value, one day",
         Tools::NullNA,
         Tools::NullPreviousValue,
         {"d10 1 2", "d11 1 2", "d12 _ _", "d13 _ _", "d13 7 8"}},
        {"next value, one day",
         Tools::NullNA,
         Tools::NullNextValue,
         {"d10 1 2", "d11 _ _", "d12 7 8", "d13 7 8", "d13 7 8"}},
        {"a marker rule of its own",
         Tools::NullPreviousValue,
         Tools::NullZero,
         {"d10 1 2", "d11 '0' '0'", "d12 '0' '0'", "d13 '0' '0'", "d13 7 8"}},
        {"the merge keeps only common dates",
         Tools::NullCommonDatesOnly,
         Tools::NullPreviousValue,
         {"d10 1 2", "d11 1 2", "d12 _ _", "d13 _ _", "d13 7 8"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger({.typeNull = c.mergeRule});
        // Gap filling follows the series' rule, even where the merge rule keeps common dates only.
        // The limit of one day counts from day 10 for the previous value, so day 11 is filled, and
        // from day 13 for the next value, so days 12 and 13 are. A marker rule takes no value from
        // a point, and the limit does not touch it.
        ASSERT_EQ(merger.SetSeriesFillRule(1, c.seriesRule), S_OK);
        ASSERT_EQ(merger.SetMaxFillAge(1, Tools::NullBlank), S_OK);
        RowTable series = Table({{Date(10), 1.0, 2.0}});
        merger.AddArray(series, 1, false);
        Row point = MakeRow({Date(13), 7.0, 8.0});
        ASSERT_EQ(merger.AddRow(point, 1, true, false, nullptr, nullptr), S_OK);
        EXPECT_EQ(Render(series), c.rows);
    }
}

// Series rules and the age are settings of the merge by date: side by side the rows are as before, and
// a merge of common dates only has no missing point to fill.
TEST(FillRulesTest, MergesWithoutMissingPointsAreUnchanged) {
    for (const MergerOptions& options :
         {MergerOptions{.mergeByDate = false}, MergerOptions{.typeNull = Tools::NullCommonDatesOnly}}) {
        auto plain = MakeMerger(options);
        auto set = MakeMerger(options);
        ASSERT_EQ(set.SetSeriesFillRule(1, Tools::NullPreviousValue), S_OK);
        ASSERT_EQ(set.SetMaxFillAge(0, Tools::NullNA), S_OK);
        RowTable first = Table({{Date(1), 1.0}, {Date(2), 2.0}, {Date(4), 4.0}});
        RowTable second = Table({{Date(2), 20.0}, {Date(3), 30.0}});
        // Both mergers read the same two tables, so the comparison also relies on a merge leaving
        // its arrays as they were.
        EXPECT_EQ(MergeWith(set, first, second), MergeWith(plain, first, second));
    }
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
