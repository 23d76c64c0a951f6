// Fuzz target: the history merger's results against a plain model of them. A few series of dated rows
// (numbers, texts, empty cells, title rows on top) are merged by date or side by side with every fill
// rule, both orders, row limits with and without keeping the first rows, header rows with a blanked or
// left-out date title, and fed live points (with and without gap filling) and corrected points between
// merges, with fill rules per series and a maximum fill age (in days or business days) set and cleared
// between them. Each input chooses the merge threads (every merge by date on up to that many, however
// small) and whether the incremental refresh is on. After every operation the destination and every
// series must equal the model's, cell by cell. Now and then the kth string or heap allocation of an
// operation fails: the operation is then run again and must end where the model, which never fails, is.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "documented_errors.h"
#include "fuzz_input.h"
#include "heap_failure.h"
#include "merge_threads.h"
#include "merger_peer.h"
#include "quil/element_merge.h"

namespace {

using QUIL::Row;
using QUIL::RowTable;
using QUIL::Variant;
using QUIL::DataProvider::Instrument::CLumvarElementMerger;
using Peer = QUIL::DataProvider::Instrument::LumvarElementMergerPeer;
using Cells = std::vector<Variant>;
using Table = std::deque<Cells>;

constexpr std::size_t kMaxInputBytes = 2048;
constexpr int kMaxOperations = 16;

// Drawn once per input at the bottom of this file and handed to both the merger and the model, so
// the two start from the same settings. A rowLimit of zero or less means no limit, and threads
// goes to the process-wide setter alone.
struct COptions {
    QUIL::Tools::TypeNull typeNull;
    bool mergeByDate;
    bool ascending;
    bool keepFirstRows;
    int rowLimit;
    int nbHeaderRows;
    bool blankDateTitle;
    bool noDateColumn;
    bool incremental;
    unsigned threads;
    std::uint8_t refusedDays;  // bit k: the calendar refuses the days whose count is k modulo 8
};

// The maximum fill age.
struct CAge {
    bool businessDays;
    // Inclusive: a point exactly this old still fills. In business days it is a whole number,
    // since it is cast to int for the merger.
    double limit;
    QUIL::Tools::TypeNull beyond;
};

// Refuses the days whose bit is set in a mask of eight, by the day's count modulo 8.
class CWeekCalendar final : public QUIL::IVQXHoliday {
public:
    explicit CWeekCalendar(std::uint8_t refused) : m_refused(refused) {}
    // The merger asks through this override and the model through Accepts, so both count the same
    // business days.
    bool IsBusinessDay(BSTR& /*calendar*/, DATE date) override { return Accepts(date); }
    bool Accepts(double date) const {
        const auto day = static_cast<long long>(std::floor(date));
        // The second modulo keeps the shift in 0 to 7 for negative days: for day -3, -3 % 8 is -3,
        // plus 8 gives 5, so bit 5 decides.
        return ((m_refused >> (((day % 8) + 8) % 8)) & 1u) == 0;
    }

private:
    std::uint8_t m_refused;
};

// The rules a single series may get. NullCommonDatesOnly is absent because the model reads it only
// from the merge-wide setting, where it decides which dates make a row at all.
constexpr QUIL::Tools::TypeNull kSeriesRules[] = {
    QUIL::Tools::NullBlank,  QUIL::Tools::NullZero,          QUIL::Tools::NullNA,
    QUIL::Tools::NullNoData, QUIL::Tools::NullPreviousValue, QUIL::Tools::NullNextValue};

// Writes each cell as its tag, a colon and its payload, so cells of different types never compare
// equal: the date 5 gives "7:5.000000", an empty cell "0:". A date is read through dblVal because
// both are doubles in the same union. Six decimals lose nothing here, as dates are whole days and
// numbers are quarters, and the texts are plain ASCII, so narrowing them is exact too.
std::string Render(const Cells& cells) {
    std::string text;
    for (const Variant& cell : cells) {
        text += std::to_string(cell.vt) + ":";
        if (cell.vt == VT_BSTR) {
            for (UINT i = 0; i < SysStringLen(cell.bstrVal); ++i) {
                text += static_cast<char>(cell.bstrVal[i]);
            }
        } else if (cell.vt != VT_EMPTY) {
            text += std::to_string(cell.dblVal);
        }
        text += ' ';
    }
    return text;
}

std::vector<std::string> Render(const Table& table) {
    std::vector<std::string> rows;
    rows.reserve(table.size());
    for (const Cells& row : table) {
        rows.push_back(Render(row));
    }
    return rows;
}

std::vector<std::string> Render(const std::deque<Row>& table) {
    std::vector<std::string> rows;
    rows.reserve(table.size());
    for (const Row& row : table) {
        rows.push_back(Render(*row));
    }
    return rows;
}

bool IsDate(const Cells& row) {
    return !row.empty() && row[0].vt == VT_DATE;
}

// The cell a fill rule puts where a series lacks a point, in a merge by date and in gap filling alike.
Variant Filler(QUIL::Tools::TypeNull rule) {
    switch (rule) {
        case QUIL::Tools::NullZero:
            return Variant(L"0");
        case QUIL::Tools::NullNA:
            return Variant(L"#N/A");
        case QUIL::Tools::NullNoData:
            return Variant(L"#N/A ND");
        // NullPreviousValue and NullNextValue land here as well: with no point to copy they leave
        // an empty cell, unless Marker puts the fill age's rule in their place.
        default:
            return Variant();
    }
}

// What the merger should do, written out plainly: the series, the kept header rows, the destination. The
// date is in column 0.
class CModel {
public:
    CModel(const COptions& options, const CWeekCalendar& calendar) : m_o(options), m_calendar(calendar) {}

    // Indexed like the scenario's tables; the merger knows series[a] by the id a + 1.
    std::vector<Table> series;
    std::vector<std::optional<QUIL::Tools::TypeNull>> rules;  // per series: its own rule
    std::optional<CAge> age;
    // Empty until a merge takes the title rows, and kept from then on. Clearing it makes the next
    // merge take the top rows of each series again, even if those are dated points by then.
    Table header;
    Table dest;

    // S_OK or E_FAIL, as Merge.
    HRESULT Merge() {
        if (series.empty()) {
            return E_FAIL;
        }
        const std::size_t h = m_o.nbHeaderRows > 0 ? static_cast<std::size_t>(m_o.nbHeaderRows) : 0;
        if (h != 0 && header.empty()) {
            Table built;
            for (std::size_t j = 0; j < h; ++j) {
                Cells row;
                for (std::size_t i = 0; i < series.size(); ++i) {
                    // A series must have a row left beyond the header rows. With two header rows
                    // and a series of just two rows, row 0 passes (2 > 1) and row 1 fails (2 <=
                    // 2): the one header row built so far is kept, the series keep their titles,
                    // and dest stays as the last merge left it. As the header is then no longer
                    // empty, the next merge skips this block.
                    if (series[i].size() <= j + 1) {
                        header = built;
                        return E_FAIL;
                    }
                    const Cells& source = series[i][j];
                    for (std::size_t c = 0; c < source.size(); ++c) {
                        if (c == 0 && i == 0 && j == 0 && m_o.mergeByDate && m_o.blankDateTitle &&
                            !m_o.noDateColumn) {
                            // By date, the first series supplies the only date title; side by
                            // side, each later series keeps its own. Two series of two columns
                            // give "Date Price Price" by date and "Date Price Date Price" side by
                            // side, when the date title is neither blanked nor left out.
                            row.emplace_back(L"");
                        } else if (c != 0 || (i == 0 ? !m_o.noDateColumn : !m_o.mergeByDate)) {
                            row.push_back(source[c]);
                        }
                    }
                }
                built.push_back(row);
            }
            header = built;
            // Titles come off only once every header row is built, so a failed attempt removes
            // nothing. The checks above have shown that each series is longer than the header,
            // which keeps the erase in range.
            for (Table& table : series) {
                table.erase(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(h));
            }
        }
        dest.clear();
        if (m_o.mergeByDate) {
            MergeByDate();
        } else {
            MergeSideBySide();
        }
        // The header goes on top after the row limit has been applied, so the limit counts data
        // rows only.
        if (h != 0) {
            dest.insert(dest.begin(), header.begin(), header.end());
        }
        return S_OK;
    }

    // With fillGaps the last row must carry a date in column 0, which the scenario checks before
    // calling. Filling comes first and is trimmed to the limit, then the point itself is appended
    // under the same limit.
    void AddRow(std::size_t a, const Cells& point, bool fillGaps) {
        Table& table = series[a];
        const std::size_t limit = m_o.rowLimit > 0 ? static_cast<std::size_t>(m_o.rowLimit) : 0;
        if (fillGaps && !table.empty()) {
            const Cells last = table.back();
            const double gap = point[0].date - last[0].date;
            const QUIL::Tools::TypeNull rule = RuleOf(a);
            if (gap >= 1.0) {
                // The filled days run up to and including the point's own day: from day 5 to a
                // point on day 8 the gap is 3, so days 6, 7 and 8 are filled and the point follows
                // as a fourth row. A gap below one day fills nothing.
                for (int i = 1; i <= gap; ++i) {
                    const double date = last[0].date + i;
                    const Cells* values = nullptr;
                    // The age is measured for each filled day, so one gap can start with copied
                    // values and end with markers. With NullPreviousValue, a limit of 2 days and a
                    // last row on day 5, days 6 and 7 copy it and day 8 gets the marker.
                    if (rule == QUIL::Tools::NullPreviousValue && Within(last[0].date, date)) {
                        values = &last;
                    } else if (rule == QUIL::Tools::NullNextValue && Within(point[0].date, date)) {
                        values = &point;
                    }
                    Cells row;
                    for (std::size_t c = 0; c < last.size(); ++c) {
                        if (c == 0) {
                            row.emplace_back(date, VT_DATE);
                        } else {
                            row.push_back(values != nullptr ? (*values)[c] : Marker(rule));
                        }
                    }
                    table.push_back(row);
                }
                // Keeping the first rows cuts the newest, otherwise the oldest go. With a limit of
                // 3, rows 1, 2, 3 and a point on day 5, filling gives 1 to 5; this leaves 3, 4, 5,
                // and the step below drops 3 before appending the point. Keeping the first rows
                // leaves 1, 2, 3 and the point is dropped.
                if (limit != 0 && table.size() > limit) {
                    if (m_o.keepFirstRows) {
                        table.resize(limit);
                    } else {
                        table.erase(table.begin(), table.end() - static_cast<std::ptrdiff_t>(limit));
                    }
                }
            }
        }
        // Only a series exactly at the limit is affected. One that was decoded longer than the
        // limit, and had no gap filled, simply grows by the point.
        if (limit != 0 && table.size() == limit) {
            if (m_o.keepFirstRows) {
                return;
            }
            table.pop_front();
        }
        table.push_back(point);
    }

    // Replaces the last row whatever it is, a title row included; an empty series gains the point
    // as its first row.
    void UpdateLastRow(std::size_t a, const Cells& point) {
        if (!series[a].empty()) {
            series[a].pop_back();
        }
        series[a].push_back(point);
    }

private:
    QUIL::Tools::TypeNull RuleOf(std::size_t a) const { return rules[a] ? *rules[a] : m_o.typeNull; }

    // Whether the point dated point may fill the row dated row under the fill age.
    bool Within(double point, double row) const {
        if (!age) {
            return true;
        }
        // The distance is taken without sign because the filling point may lie before the row
        // (previous value) or after it (next value).
        if (!age->businessDays) {
            return std::fabs(row - point) <= age->limit;  // whole days: no rounding to allow for
        }
        // The business days after the point's day up to the row's, or from the row's day up to the day
        // before the point's.
        const double first = row > point ? std::floor(point) + 1 : std::floor(row);
        const double last = row > point ? std::floor(row) : std::floor(point) - 1;
        int count = 0;
        for (double day = first; day <= last; ++day) {
            count += m_calendar.Accepts(day) ? 1 : 0;
        }
        return count <= age->limit;
    }

    // The cell of a series that lacks a point or whose point is too old to carry.
    Variant Marker(QUIL::Tools::TypeNull rule) const {
        // A fill age changes the marker of the two carrying rules even where there is no point at
        // all to carry; the other rules keep their own marker.
        const bool bounded =
            age && (rule == QUIL::Tools::NullPreviousValue || rule == QUIL::Tools::NullNextValue);
        return Filler(bounded ? age->beyond : rule);
    }

    // Walks every series from its newest row back. remaining[i] counts the rows of series i not
    // yet used, so its candidate is the row at remaining[i] - 1, and each pass turns the newest
    // candidate date into one row. Series with days 1, 3 and 2, 3 give rows for 3, 2 and 1.
    void MergeByDate() {
        const bool common = m_o.typeNull == QUIL::Tools::NullCommonDatesOnly;
        std::vector<std::size_t> remaining;
        for (const Table& table : series) {
            remaining.push_back(table.size());
        }
        const std::size_t limit = m_o.rowLimit > 0 ? static_cast<std::size_t>(m_o.rowLimit) : 0;
        std::size_t produced = 0;
        while (std::any_of(remaining.begin(), remaining.end(), [](std::size_t r) { return r != 0; })) {
            bool found = false;
            bool allEqual = true;
            double d = 0;
            bool stop = false;
            for (std::size_t i = 0; i < series.size() && !stop; ++i) {
                if (remaining[i] == 0) {
                    // Once one series has run out, no further date can be common to all of them.
                    stop = common;
                    continue;
                }
                const Cells& row = series[i][remaining[i] - 1];
                if (!IsDate(row)) {
                    // A candidate without a date, such as a title row still in its series, ends
                    // the whole merge; the rows already built stay.
                    stop = true;
                    continue;
                }
                allEqual = allEqual && (!found || row[0].date == d);
                d = found ? std::max(d, row[0].date) : row[0].date;
                found = true;
            }
            if (stop || !found) {
                break;
            }
            if (common && !allEqual) {
                // Skips the newest date without making a row: candidates on days 3 and 2 use up
                // only the row of day 3. The index is in range because under the common-dates rule
                // an exhausted series has already ended the loop.
                for (std::size_t i = 0; i < series.size(); ++i) {
                    if (series[i][remaining[i] - 1][0].date == d) {
                        --remaining[i];
                    }
                }
                continue;
            }
            Cells built;
            if (!m_o.noDateColumn) {
                built.emplace_back(d, VT_DATE);
            }
            for (std::size_t i = 0; i < series.size(); ++i) {
                const Table& table = series[i];
                const QUIL::Tools::TypeNull rule = RuleOf(i);
                const Cells* values = nullptr;
                // An exhausted series still fills its columns, with markers, so later series stay
                // aligned. Its width comes from its last row; an empty series adds no columns.
                std::size_t width = table.empty() ? 0 : table.back().size();
                if (remaining[i] != 0) {
                    const Cells& current = table[remaining[i] - 1];
                    width = current.size();
                    if (current[0].date == d) {
                        values = &current;
                        --remaining[i];
                    } else if (rule == QUIL::Tools::NullPreviousValue) {
                        values = Within(current[0].date, d) ? &current : nullptr;
                    } else if (rule == QUIL::Tools::NullNextValue && remaining[i] < table.size()) {
                        const Cells& next = table[remaining[i]];
                        width = next.size();
                        values = Within(next[0].date, d) ? &next : nullptr;
                    }
                }
                // Starts at 1 because the shared date was written once, ahead of all the series.
                for (std::size_t c = 1; c < width; ++c) {
                    built.push_back(values != nullptr ? (*values)[c] : Marker(rule));
                }
            }
            if (m_o.ascending) {
                dest.push_front(built);
            } else {
                dest.push_back(built);
            }
            ++produced;
            // The walk starts at the newest date, so stopping here keeps the newest rows. Keeping
            // the first rows needs the full walk, as the oldest come last.
            if (limit != 0 && !m_o.keepFirstRows && produced == limit) {
                break;
            }
        }
        // Removes the newest rows, which are at the back in ascending order and at the front in
        // descending order. Days 1 to 5 with a limit of 2 leave 1 and 2 here, against 4 and 5 from
        // the early stop above.
        while (limit != 0 && m_o.keepFirstRows && dest.size() > limit) {
            if (m_o.ascending) {
                dest.pop_back();
            } else {
                dest.pop_front();
            }
        }
    }

    // Pairs rows by position and not by date. In descending order the last rows of all series
    // share the first line, so a series of three rows beside one of a single row leaves the
    // shorter one empty on lines two and three. Neither the fill rules nor the row limit apply.
    void MergeSideBySide() {
        std::size_t n = 0;
        for (const Table& table : series) {
            n = std::max(n, table.size());
        }
        for (std::size_t i = 0; i < n; ++i) {
            Cells built;
            for (const Table& table : series) {
                const std::size_t width = table.empty() ? 0 : table.front().size();
                for (std::size_t c = 0; c < width; ++c) {
                    if (i < table.size()) {
                        built.push_back(table[m_o.ascending ? i : table.size() - 1 - i][c]);
                    } else {
                        built.emplace_back();
                    }
                }
            }
            dest.push_back(built);
        }
    }

    COptions m_o;
    const CWeekCalendar& m_calendar;
};

Variant DecodeValue(CFuzzInput& input) {
    static constexpr const wchar_t* kTexts[] = {L"a", L"#N/A", L"0", L""};
    switch (input.Below(4)) {
        case 0:
            return Variant();
        case 1:
            return Variant(input.Pick(kTexts));
        default:
            // Quarters from -2 to 2, exact both in binary and in the six decimals that Render
            // prints.
            return Variant(static_cast<double>(input.Between(-8, 8)) / 4);
    }
}

Cells DecodeRow(CFuzzInput& input, std::size_t width, double day) {
    Cells row{Variant(day, VT_DATE)};
    while (row.size() < width) {
        row.push_back(DecodeValue(input));
    }
    return row;
}

// Drives the merger and the model through the same operations. The two hold separate copies of the
// cells, so a change the merger makes to a row cannot reach the model and shows up in Compare.
class CScenario {
public:
    CScenario(CFuzzInput& input, const COptions& options)
        : m_input(input),
          m_calendar(options.refusedDays),
          m_merger(options.typeNull, options.mergeByDate, 0, options.ascending, options.keepFirstRows,
                   options.rowLimit, options.nbHeaderRows, options.blankDateTitle, options.noDateColumn),
          m_model(options, m_calendar) {
        m_merger.SetIncrementalRefresh(options.incremental);
        const unsigned count = 1 + m_input.Below(3);
        for (unsigned a = 0; a < count; ++a) {
            const std::size_t width = 2 + m_input.Below(2);
            Table table;
            for (int t = 0; t < options.nbHeaderRows; ++t) {
                Cells title;
                for (std::size_t c = 0; c < width; ++c) {
                    title.emplace_back(c == 0 ? L"Date" : (c == 1 ? L"Price" : L"Volume"));
                }
                table.push_back(title);
            }
            double day = m_input.Between(1, 5);
            const unsigned rows = m_input.Below(7);
            for (unsigned r = 0; r < rows; ++r) {
                table.push_back(DecodeRow(m_input, width, day));
                // Steps of one to three days leave the gaps that the fill rules have to act on,
                // and keep each decoded series in date order.
                day += 1 + m_input.Below(3);
            }
            m_widths.push_back(width);
            m_model.series.push_back(table);
            m_model.rules.emplace_back();
            auto shared = std::make_shared<std::deque<Row>>();
            for (const Cells& row : table) {
                shared->push_back(std::make_shared<Cells>(row));
            }
            m_tables.push_back(shared);
            // The table is shared with the merger rather than copied for it, so Compare can see
            // through m_tables what live points and header removal do to the series.
            m_merger.AddArray(m_tables.back(), static_cast<int>(a) + 1, false);
        }
    }

    void Run() {
        for (int done = 0; m_input.More() && done < kMaxOperations; ++done) {
            const unsigned operation = m_input.Below(7);
            const unsigned failure = m_input.Below(4);  // 0: a string allocation fails, 1: a heap one
            // An operation may make fewer allocations than this; then nothing fails and it counts
            // as an ordinary run.
            const unsigned nth = 1 + m_input.Below(64);
            switch (operation) {
                case 0:
                case 1:
                    Merge(failure, nth);
                    break;
                case 2:
                case 3:
                    AddRow(failure, nth);
                    break;
                case 4:
                    UpdateLastRow(failure, nth);
                    break;
                case 5:
                    ChangeFillSettings(failure, nth);
                    break;
                default:
                    m_merger.CleanHeaderArray();
                    m_model.header.clear();
                    break;
            }
            Compare();
        }
    }

private:
    // Runs operation with the nth allocation of the chosen kind failing; true when it threw the failure.
    template <typename Operation>
    static bool FailsOnce(unsigned failure, unsigned nth, Operation&& operation) {
        if (failure > 1) {
            operation();
            return false;
        }
        if (failure == 0) {
            ArmStringAllocationFailure(nth);
        } else {
            ArmHeapFailure(nth);
        }
        bool threw = false;
        try {
            operation();
        } catch (const QUIL::VariantError& error) {
            FuzzCheck(error.Error() == E_OUTOFMEMORY, "a failed allocation raised another code");
            threw = true;
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Disarms both kinds even when nothing failed; a failure left armed could strike the
        // retry, the model or Compare.
        ArmStringAllocationFailure(0);
        DisarmHeapFailure();
        return threw;
    }

    void Merge(unsigned failure, unsigned nth) {
        HRESULT result = E_UNEXPECTED_RESULT;
        const auto merge = [&] { result = m_merger.Merge(m_destination); };
        if (FailsOnce(failure, nth, merge)) {
            merge();  // the retry
        }
        // The model does its merge inside this argument, once however often the merger was tried,
        // so the call is needed for more than the check.
        FuzzCheck(result == m_model.Merge(), "Merge's result differs from the model's");
    }

    void AddRow(unsigned failure, unsigned nth) {
        const std::size_t a = m_input.Below(static_cast<unsigned>(m_tables.size()));
        const Table& table = m_model.series[a];
        if (table.empty() || !IsDate(table.back())) {
            return;  // gap filling measures from a dated row
        }
        // From a day before the last row to four days after it, so points that are out of order,
        // on the same day or behind a gap all occur. The width must match the series, because gap
        // filling copies cells by the last row's width.
        const Cells point = DecodeRow(m_input, m_widths[a], table.back()[0].date + m_input.Between(-1, 4));
        const bool fillGaps = m_input.Bool();
        Row row = std::make_shared<Cells>(point);
        const auto add = [&] {
            FuzzCheck(
                m_merger.AddRow(row, static_cast<int>(a) + 1, fillGaps, false, nullptr, nullptr) == S_OK,
                "AddRow failed");
        };
        if (FailsOnce(failure, nth, add)) {
            add();  // the days filled before the failure stay; the retry fills the rest
        }
        m_model.AddRow(a, point, fillGaps);
    }

    void UpdateLastRow(unsigned failure, unsigned nth) {
        const std::size_t a = m_input.Below(static_cast<unsigned>(m_tables.size()));
        const Table& table = m_model.series[a];
        // A corrected point keeps the date of the row it replaces; without a dated row it gets day
        // 1.
        const double day = table.empty() || !IsDate(table.back()) ? 1 : table.back()[0].date;
        const Cells point = DecodeRow(m_input, m_widths[a], day);
        Row row = std::make_shared<Cells>(point);
        const auto update = [&] {
            FuzzCheck(m_merger.UpdateLastRow(row, static_cast<int>(a) + 1) == S_OK, "UpdateLastRow failed");
        };
        if (FailsOnce(failure, nth, update)) {
            update();
        }
        m_model.UpdateLastRow(a, point);
    }

    // Sets or clears a series' own rule or the fill age.
    void ChangeFillSettings(unsigned failure, unsigned nth) {
        const std::size_t a = m_input.Below(static_cast<unsigned>(m_tables.size()));
        const int id = static_cast<int>(a) + 1;
        HRESULT result = S_OK;
        HRESULT expected = S_OK;
        // Set in the switch and run after it, so each case captures its own locals by value; only
        // result, which outlives the switch, is captured by reference.
        std::function<void()> change;
        switch (m_input.Below(4)) {
            case 0: {
                const QUIL::Tools::TypeNull rule = m_input.Pick(kSeriesRules);
                change = [this, id, rule, &result] { result = m_merger.SetSeriesFillRule(id, rule); };
                m_model.rules[a] = rule;
                break;
            }
            case 1:
                // Read before the model's rule is reset below: clearing a rule that was never set
                // must return S_FALSE.
                expected = m_model.rules[a] ? S_OK : S_FALSE;
                change = [this, id, &result] { result = m_merger.ClearSeriesFillRule(id); };
                m_model.rules[a].reset();
                break;
            case 2: {
                CAge age{};
                age.businessDays = m_input.Bool();
                // Half days test limits that fall between whole days: 2.5 admits a distance of 2
                // and refuses 3.
                age.limit = age.businessDays ? m_input.Between(0, 3) : m_input.Between(0, 8) / 2.0;
                age.beyond = static_cast<QUIL::Tools::TypeNull>(m_input.Below(4));
                change = [this, age, &result] {
                    result = age.businessDays
                                 ? m_merger.SetMaxFillAgeInBusinessDays(static_cast<int>(age.limit),
                                                                        age.beyond, nullptr, &m_calendar)
                                 : m_merger.SetMaxFillAge(age.limit, age.beyond);
                };
                m_model.age = age;
                break;
            }
            default:
                // This call's result is not read, so result and expected both stay S_OK for the
                // check below.
                change = [this] { m_merger.ClearMaxFillAge(); };
                m_model.age.reset();
                break;
        }
        if (FailsOnce(failure, nth, change)) {
            change();  // a failure leaves the settings unchanged
        }
        FuzzCheck(result == expected, "a fill setting's result differs from the model's");
    }

    // Runs after every operation, also when a merge returned E_FAIL or a live point was skipped,
    // so it also catches changes where there should be none.
    void Compare() {
        FuzzCheck(Render(*Peer::DestArray(m_merger)) == Render(m_model.dest), "the destination differs");
        FuzzCheck(Render(*Peer::HeaderArray(m_merger)) == Render(m_model.header), "the header rows differ");
        for (std::size_t a = 0; a < m_tables.size(); ++a) {
            FuzzCheck(Render(*m_tables[a]) == Render(m_model.series[a]), "a series differs");
        }
    }

    // Neither S_OK nor E_FAIL, the two results the model can return, so a result that was never
    // assigned cannot pass the check.
    static constexpr HRESULT E_UNEXPECTED_RESULT = static_cast<HRESULT>(0x8000FFFFu);

    CFuzzInput& m_input;
    // Declared before the merger and the model because both are given its address or a reference
    // to it: it is built before them and destroyed after them.
    CWeekCalendar m_calendar;  // the business days of the fill age
    CLumvarElementMerger m_merger;
    CModel m_model;
    std::vector<RowTable> m_tables;
    std::vector<std::size_t> m_widths;
    RowTable m_destination;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) {
        return -1;
    }
    CFuzzInput input(data, size);
    COptions options{};
    // The order of these reads is the input format: moving, adding or removing one changes what
    // every saved input means.
    options.typeNull = static_cast<QUIL::Tools::TypeNull>(input.Below(7));
    options.mergeByDate = !input.OneIn(3);
    options.ascending = input.Bool();
    options.keepFirstRows = input.Bool();
    options.rowLimit = input.Between(-1, 5);
    options.nbHeaderRows = input.Between(0, 2);
    options.blankDateTitle = input.Bool();
    options.noDateColumn = input.OneIn(4);
    options.incremental = input.Bool();
    options.threads = 1 + input.Below(4);
    options.refusedDays = input.Byte();
    // Every merge by date is cut into as many ranges as the setting allows, however small.
    static const bool kThreaded = (QUIL::Testing::SetMergeThreadThreshold(0), true);
    (void)kThreaded;
    // Set for every input before the scenario is built, since the setting belongs to the process
    // and would otherwise carry over from the input before.
    QUIL::SetMergeThreads(options.threads);
    CScenario scenario(input, options);
    scenario.Run();
    return 0;
}
