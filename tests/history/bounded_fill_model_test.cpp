// The series rules and the maximum fill age against a plain model: random series, merged by date and fed
// with live points, compared cell for cell with what the model computes from the definitions directly
// (every date of every series looked at, every day between a point and a row counted).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calendar_testing.h"
#include "merger_testing.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::CFakeCalendar;
using Testing::Render;
using Strings = std::vector<std::string>;

// Slack for an age measured in days, itself written in days (a day has 86,400,000 milliseconds).
// Dates near 45000 round when hours are added as 1/24, so a gap of exactly the limit could
// otherwise come out a hair too long.
constexpr double kHalfMillisecond = 0.5 / 86400000.0;

struct Point {
    double date;
    std::vector<double> values;
};
using Series = std::vector<Point>;  // oldest first, strictly increasing dates

struct Age {
    bool businessDays = false;
    // Days, fractions included, or a whole count when businessDays is set, since it is then passed
    // on as an int.
    double limit = 0;
    Tools::TypeNull beyond = Tools::NullBlank;
};

// Everything one random case sets.
struct Case {
    MergerOptions options;
    std::vector<Series> series;                         // registered under ids 1, 2, ...
    std::vector<std::optional<Tools::TypeNull>> rules;  // per series
    std::optional<Age> age;
    std::set<double> refused;  // days the age's calendar refuses
};

class CModel {
public:
    explicit CModel(const Case& c) : m_case(c) {}

    Tools::TypeNull RuleOf(std::size_t k) const {
        return m_case.rules[k] ? *m_case.rules[k] : m_case.options.typeNull;
    }

    bool IsBusinessDay(double day) const { return !m_case.refused.contains(day); }

    // Whether the point dated point may fill the row dated row.
    bool Within(double point, double row) const {
        if (!m_case.age) {
            return true;
        }
        if (!m_case.age->businessDays) {
            // Taken without sign because the point lies before the row for the previous-value rule
            // and after it for the next-value rule.
            return std::fabs(row - point) <= m_case.age->limit + kHalfMillisecond;
        }
        // The business days after the point's day up to the row's day, or from the row's day up to the
        // day before the point's.
        const double first = row > point ? std::floor(point) + 1 : std::floor(row);
        // Point 10.5 and row 13.2 count days 11, 12 and 13; point 13.2 and row 10.5 count 10, 11
        // and 12. On the same day first ends up above last, so the count is 0 and even a limit of
        // 0 accepts it.
        const double last = row > point ? std::floor(row) : std::floor(point) - 1;
        int count = 0;
        for (double day = first; day <= last; ++day) {
            count += IsBusinessDay(day) ? 1 : 0;
        }
        return count <= m_case.age->limit;
    }

    std::string Marker(Tools::TypeNull rule) const {
        // With an age set, a cell that the previous or next rule could not fill shows the age's
        // own marker, even before the first point, where no age was measured. The other rules
        // ignore the age.
        const bool bounded = m_case.age && (rule == Tools::NullPreviousValue || rule == Tools::NullNextValue);
        switch (bounded ? m_case.age->beyond : rule) {
            case Tools::NullZero:
                return "'0'";
            case Tools::NullNA:
                return "'#N/A'";
            case Tools::NullNoData:
                return "'#N/A ND'";
            // Also reached by the previous and next rules without an age, and by common dates.
            default:
                return "_";
        }
    }

    static std::string Cells(const std::vector<double>& values) {
        std::string text;
        for (const double value : values) {
            text += " " + Render(Variant(value));
        }
        return text;
    }

    std::string Repeat(const std::string& cell, std::size_t count) const {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += " " + cell;
        }
        return text;
    }

    // What series k shows in the row dated date.
    std::string SeriesCells(std::size_t k, double date) const {
        const Series& points = m_case.series[k];
        // Without a point there is no width to go by, so an empty series adds no cells at all, not
        // even markers.
        if (points.empty()) {
            return "";
        }
        const std::size_t width = points.front().values.size();
        const Tools::TypeNull rule = RuleOf(k);
        const Point* previous = nullptr;
        const Point* next = nullptr;
        for (const Point& point : points) {
            // Exact comparison of doubles works because the row dates are copied from these same
            // points.
            if (point.date == date) {
                return Cells(point.values);
            }
            // Points run oldest first, so the last earlier one overwrites the others, while only
            // the first later one is kept.
            if (point.date < date) {
                previous = &point;
            } else if (next == nullptr) {
                next = &point;
            }
        }
        // Before a series' first point neither rule fills anything.
        if (previous != nullptr && rule == Tools::NullPreviousValue && Within(previous->date, date)) {
            return Cells(previous->values);
        }
        // A next value needs a point on both sides. With points at 3 and 7, the rows at 1 and 9
        // get markers and the row at 5 takes the values of 7, if the age allows.
        if (previous != nullptr && next != nullptr && rule == Tools::NullNextValue &&
            Within(next->date, date)) {
            return Cells(next->values);
        }
        return Repeat(Marker(rule), width);
    }

    Strings Merge() const {
        std::set<double> dates;
        const bool common = m_case.options.typeNull == Tools::NullCommonDatesOnly;
        for (std::size_t k = 0; k < m_case.series.size(); ++k) {
            std::set<double> own;
            for (const Point& point : m_case.series[k]) {
                own.insert(point.date);
            }
            // The first series seeds the common dates and the later ones only narrow them, so one
            // empty series leaves no rows.
            if (!common || k == 0) {
                dates.insert(own.begin(), own.end());
            } else {
                std::set<double> both;
                std::set_intersection(dates.begin(), dates.end(), own.begin(), own.end(),
                                      std::inserter(both, both.end()));
                dates = both;
            }
        }
        Strings rows;
        const std::vector<double> newestFirst(dates.rbegin(), dates.rend());
        for (const double date : newestFirst) {
            std::string row = m_case.options.noDateColumn ? "" : " " + Render(Testing::Date(date));
            for (std::size_t k = 0; k < m_case.series.size(); ++k) {
                row += SeriesCells(k, date);
            }
            // Drops the leading space that every cell brings; substr(1) would throw on an empty
            // string.
            rows.push_back(row.empty() ? row : row.substr(1));
        }
        const auto limit = static_cast<std::size_t>(std::max(0, m_case.options.rowLimit));
        if (limit != 0 && rows.size() > limit) {
            // Rows still run newest first here, so keeping the first rows cuts from the front.
            // With dates 1 to 5 and a limit of 2 that leaves 2 and 1, otherwise 5 and 4; ascending
            // order is applied only afterwards.
            if (m_case.options.keepFirstRows) {
                rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(limit));
            } else {
                rows.resize(limit);
            }
        }
        if (m_case.options.ascending) {
            std::reverse(rows.begin(), rows.end());
        }
        return rows;
    }

private:
    // A reference, so the case must outlive the model.
    const Case& m_case;
};

RowTable TableOf(const Series& points) {
    RowTable table = Testing::EmptyTable();
    for (const Point& point : points) {
        auto row = std::make_shared<std::vector<Variant>>();
        row->emplace_back(point.date, VT_DATE);
        for (const double value : point.values) {
            row->emplace_back(value);
        }
        table->push_back(row);
    }
    return table;
}

class CRandomCases {
public:
    // One seed repeats its cases on the same standard library. How the distribution maps the
    // engine's numbers is left to each library, so another may draw other cases. Adding or moving
    // a draw shifts all that follow.
    explicit CRandomCases(std::uint64_t seed) : m_random(seed) {}

    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool OneIn(int n) { return Between(1, n) == 1; }

    // Leaves out common dates, which choose the rows of the whole merge and are drawn for the case
    // in MakeCase.
    Tools::TypeNull AnyRule() {
        static const Tools::TypeNull kRules[] = {
            Tools::NullBlank,  Tools::NullZero,          Tools::NullNA,
            Tools::NullNoData, Tools::NullPreviousValue, Tools::NullNextValue};
        return kRules[Between(0, 5)];
    }
    Tools::TypeNull AnyMarker() { return static_cast<Tools::TypeNull>(Between(0, 3)); }

    // Daily series around a common start (some before day 0), or intraday ones in steps of an hour.
    Series MakeSeries(bool intraday, double start, int width, int value) {
        Series points(static_cast<std::size_t>(Between(0, 8)));
        // Different starting offsets give rows that lie before some series' first point.
        double date = start + Between(0, 4) * (intraday ? 1.0 / 24 : 1.0);
        for (Point& point : points) {
            point.date = date;
            for (int c = 0; c < width; ++c) {
                // Running values make each cell tell its origin: series 1 counts up from 100 and
                // series 2 from 200, and 8 points of 2 values use at most 16 numbers.
                point.values.push_back(value++);
            }
            // At least one step, which keeps the dates strictly increasing.
            date += intraday ? Between(1, 40) / 24.0 : Between(1, 4);
        }
        return points;
    }

    std::optional<Age> MakeAge(bool intraday) {
        if (OneIn(4)) {
            return std::nullopt;
        }
        Age age;
        age.beyond = AnyMarker();
        age.businessDays = OneIn(2);
        age.limit = age.businessDays ? Between(0, 3) : (intraday ? Between(0, 30) / 24.0 : Between(0, 4));
        return age;
    }

    std::set<double> MakeCalendar(double start) {
        std::set<double> refused;
        // Reaches past every date a case can use: a daily series ends at start + 4 + 7 * 4 = start
        // + 32 at the latest, and a live point adds up to 6 days.
        for (double day = std::floor(start) - 2; day < start + 45; ++day) {
            if (OneIn(3)) {
                refused.insert(day);
            }
        }
        return refused;
    }

    Case MakeCase() {
        Case c;
        const bool intraday = OneIn(3);
        const double start = OneIn(5) ? -3.0 : 45000.0;
        c.options.typeNull = OneIn(8) ? Tools::NullCommonDatesOnly : AnyRule();
        c.options.ascending = OneIn(2);
        c.options.keepFirstRows = OneIn(2);
        c.options.rowLimit = OneIn(2) ? 0 : Between(1, 6);
        c.options.noDateColumn = OneIn(6);
        const int count = Between(1, 4);
        for (int k = 0; k < count; ++k) {
            c.series.push_back(MakeSeries(intraday, start, Between(1, 2), 100 * (k + 1)));
            c.rules.push_back(OneIn(2) ? std::optional<Tools::TypeNull>(AnyRule()) : std::nullopt);
        }
        c.age = MakeAge(intraday);
        c.refused = MakeCalendar(start);
        return c;
    }

private:
    std::mt19937_64 m_random;
};

// Registers the case's series and settings; the calendar must outlive the merger's use.
CLumvarElementMerger MakeCaseMerger(const Case& c, CFakeCalendar& calendar, std::vector<RowTable>& tables) {
    CLumvarElementMerger merger = MakeMerger(c.options);
    for (std::size_t k = 0; k < c.series.size(); ++k) {
        tables.push_back(TableOf(c.series[k]));
        const int id = static_cast<int>(k) + 1;
        EXPECT_EQ(merger.AddArray(tables.back(), id, false), S_OK);
        if (c.rules[k]) {
            EXPECT_EQ(merger.SetSeriesFillRule(id, *c.rules[k]), S_OK);
        }
    }
    if (c.age && c.age->businessDays) {
        EXPECT_EQ(merger.SetMaxFillAgeInBusinessDays(static_cast<int>(c.age->limit), c.age->beyond, nullptr,
                                                     &calendar),
                  S_OK);
    } else if (c.age) {
        EXPECT_EQ(merger.SetMaxFillAge(c.age->limit, c.age->beyond), S_OK);
    }
    return merger;
}

std::string Describe(const Case& c) {
    std::string text = "rule " + std::to_string(c.options.typeNull) + " limit " +
                       std::to_string(c.options.rowLimit) + (c.options.keepFirstRows ? " keep-first" : "") +
                       (c.options.ascending ? " ascending" : "");
    if (c.age) {
        text += " age " + std::to_string(c.age->limit) + (c.age->businessDays ? "b" : "d") + " beyond " +
                std::to_string(c.age->beyond);
    }
    for (std::size_t k = 0; k < c.series.size(); ++k) {
        text += "\n  series " + std::to_string(k + 1) +
                (c.rules[k] ? " rule " + std::to_string(*c.rules[k]) : std::string()) + ":";
        for (const Point& point : c.series[k]) {
            text += " " + std::to_string(point.date);
        }
    }
    return text;
}

TEST(BoundedFillModelTest, MergeByDateMatchesTheModel) {
    CRandomCases random(20240611);
    for (int i = 0; i < 6000; ++i) {
        const Case c = random.MakeCase();
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Describe(c));
        // Declared before the merger, so it is destroyed after it; the merger is given only its
        // address.
        CFakeCalendar calendar(c.refused);
        std::vector<RowTable> tables;
        CLumvarElementMerger merger = MakeCaseMerger(c, calendar, tables);
        ASSERT_EQ(MergeRendered(merger), CModel(c).Merge());
        // A copy carries the settings.
        CLumvarElementMerger copy(merger);
        ASSERT_EQ(MergeRendered(copy), CModel(c).Merge());
    }
}

// Gap filling of one live point into series 1, by the definitions: one row per whole day after the last
// point up to the new point's date that the fill calendar accepts, then the row limit, then the point.
Strings ExpectedAfterLivePoint(const Case& c, const Point& point, bool useHolidays,
                               const std::set<double>& fillRefused) {
    const CModel model(c);
    const Series& points = c.series[0];
    Strings rows;
    // The live point goes into series 1's own table, so the expected rows start from that table,
    // oldest first.
    for (const Point& p : points) {
        rows.push_back(Render(Testing::Date(p.date)) + CModel::Cells(p.values));
    }
    const Point& last = points.back();
    const double gap = point.date - last.date;
    const auto limit = static_cast<std::size_t>(std::max(0, c.options.rowLimit));
    if (gap >= 1.0) {
        const Tools::TypeNull rule = model.RuleOf(0);
        // A gap of 2.5 gives rows at last + 1 and last + 2. A gap of exactly 2 gives the same two,
        // the second bearing the point's own date, and the point still gets its row after it.
        for (int i = 1; i <= gap; ++i) {
            const double date = last.date + i;
            if (useHolidays && fillRefused.contains(date)) {
                continue;
            }
            std::string cells = model.Repeat(model.Marker(rule), last.values.size());
            // The age runs from whichever point lends its values: the last one for previous, the
            // new one for next.
            if (rule == Tools::NullPreviousValue && model.Within(last.date, date)) {
                cells = CModel::Cells(last.values);
            } else if (rule == Tools::NullNextValue && model.Within(point.date, date)) {
                cells = CModel::Cells(point.values);
            }
            rows.push_back(Render(Testing::Date(date)) + cells);
        }
        // Trimmed once before the point is added. With a limit of 3, rows 1 and 2 and gap rows 3,
        // 4 and 5 become 3, 4, 5, then 4, 5 and the point; with keepFirstRows they become 1, 2, 3
        // and the point is left out.
        if (limit != 0 && rows.size() > limit) {
            if (c.options.keepFirstRows) {
                rows.resize(limit);
            } else {
                rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(limit));
            }
        }
    }
    const std::string pointRow = Render(Testing::Date(point.date)) + CModel::Cells(point.values);
    // Compares for equality: after a gap under a day nothing was trimmed, so 5 rows with a limit
    // of 3 simply become 6.
    if (limit != 0 && rows.size() == limit) {
        if (c.options.keepFirstRows) {
            return rows;
        }
        rows.erase(rows.begin());
    }
    rows.push_back(pointRow);
    return rows;
}

TEST(BoundedFillModelTest, GapFillingMatchesTheModel) {
    CRandomCases random(777);
    for (int i = 0; i < 6000; ++i) {
        Case c = random.MakeCase();
        if (c.series[0].empty() || c.options.typeNull == Tools::NullCommonDatesOnly) {
            continue;  // nothing to measure the gap from; common dates fill empty cells
        }
        const Point& last = c.series[0].back();
        // Quarter-day steps from 0.25 to 6 days cover gaps under a day, whole gaps and broken
        // ones. The value 7 occurs in no series, so a cell filled from the new point stands out.
        Point point{last.date + random.Between(1, 24) / 4.0, std::vector<double>(last.values.size(), 7.0)};
        const bool useHolidays = random.OneIn(2);
        // A calendar apart from the age's, so that asking the wrong one shows up as a difference.
        const std::set<double> fillRefused = random.MakeCalendar(last.date);
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Describe(c) + "\n  point " +
                     std::to_string(point.date) + (useHolidays ? " with fill holidays" : ""));
        CFakeCalendar ageCalendar(c.refused);
        CFakeCalendar fillCalendar(fillRefused);
        std::vector<RowTable> tables;
        CLumvarElementMerger merger = MakeCaseMerger(c, ageCalendar, tables);
        Row row = TableOf({point})->front();
        ASSERT_EQ(merger.AddRow(row, 1, true, useHolidays, nullptr, &fillCalendar), S_OK);
        // AddRow changed the registered table in place; the expectation is worked out from the
        // case, which it never touches.
        ASSERT_EQ(Render(tables[0]), ExpectedAfterLivePoint(c, point, useHolidays, fillRefused));
    }
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
