// Gap filling: the rows for the days a series skipped before a new point, and the trim to the row limit.
#include "quil/lumvar_element_merger.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "day_range.h"
#include "fill_reach.h"
#include "fill_settings.h"
#include "missing_point.h"

namespace QUIL {
namespace {

using DataProvider::Instrument::CFillAge;
using DataProvider::Instrument::CFillReach;
using DataProvider::Instrument::CFillSettings;

void AppendFilledRow(std::deque<Row>& table, std::size_t count, DATE date, const Variant& fill,
                     const std::vector<Variant>* pattern, std::size_t dateColumn) {
    auto row = std::make_shared<std::vector<Variant>>();
    row->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i == dateColumn) {
            row->emplace_back(date, VT_DATE);
        } else if (pattern != nullptr) {
            row->push_back(CellAt(*pattern, i));
        } else {
            row->push_back(fill);
        }
    }
    table.push_back(std::move(row));
}

// Frees the calendar string handed to gap filling, however the call ends. It holds the variable the
// calendar object receives by reference, so whatever string that holds last is the one freed.
class CCalendarRelease {
public:
    explicit CCalendarRelease(BSTR& calendar) : m_calendar(calendar) {}
    ~CCalendarRelease() { SysFreeString(m_calendar); }
    CCalendarRelease(const CCalendarRelease&) = delete;
    CCalendarRelease& operator=(const CCalendarRelease&) = delete;

private:
    BSTR& m_calendar;
};

// How far a bounded fill carries the point it repeats, the one dated `point`.
struct CFillBound {
    CFillBound(const CFillAge& age, DATE pointDate) : reach(age), point(pointDate) {}
    CFillReach reach;
    CFillReach::Memo memo;
    DATE point;
};

// What the filled rows repeat: a pattern row's cells, or one cell everywhere but the date. Under a maximum
// fill age, a row too far from the bound's point gets cell instead of the pattern.
struct CFillCells {
    Row pattern;
    bool ownsPattern = false;  // the pattern is a copy of the fill's own, which the last row may take
    Variant cell;
    std::unique_ptr<CFillBound> bound;  // null: the pattern reaches every row
};

// The previous-value rule repeats a copy of the last row, made before any day is considered, so that a
// cell that cannot be copied fails the call even when the calendar refuses every day; the next-value rule
// repeats the new point itself.
CFillCells ChooseFillCells(Tools::TypeNull type, const std::vector<Variant>& last, const Row& newRow) {
    CFillCells fill;
    if (type == Tools::NullPreviousValue) {
        fill.pattern = std::make_shared<std::vector<Variant>>(last);
        fill.ownsPattern = true;
    } else if (type == Tools::NullNextValue) {
        fill.pattern = newRow;
    } else {
        fill.cell = MissingPointCell(type);
    }
    return fill;
}

// Bounds a previous- or next-value fill by the merger's maximum fill age, when one is set.
void BoundFillCells(CFillCells& fill, Tools::TypeNull type, const CFillSettings* settings, DATE lastDate,
                    DATE newDate) {
    if (settings == nullptr || !settings->age || !DataProvider::Instrument::CarriesValues(type)) {
        return;
    }
    fill.bound =
        std::make_unique<CFillBound>(*settings->age, type == Tools::NullPreviousValue ? lastDate : newDate);
    fill.cell = MissingPointCell(settings->age->beyond);
}

// The days after a series' last row: day i, for i from 1 to dayCount, is lastDate + i. A row is made for
// each day the calendar (when used) accepts; the calendar is asked once about each day considered.
class CGapFiller {
public:
    CGapFiller(std::deque<Row>& table, std::size_t width, DATE lastDate, CFillCells& fill,
               std::size_t dateColumn, std::size_t dayCount, IVQXHoliday* holidays, BSTR& calendar)
        : m_table(table),
          m_width(width),
          m_lastDate(lastDate),
          m_dayCount(dayCount),
          m_dateColumn(dateColumn),
          m_holidays(holidays),
          m_calendar(calendar),
          m_fill(fill) {}

    // Makes rows for the accepted days from day `from` on, in order, until quota rows are made. Returns
    // the first day not considered. endsTheFill: no row is made after these.
    std::size_t FillFirst(std::size_t from, std::size_t quota, bool endsTheFill) {
        std::size_t day = from;
        for (std::size_t made = 0; day <= m_dayCount && made < quota; ++day) {
            if (Accepts(day)) {
                Append(day, endsTheFill && (day == m_dayCount || made + 1 == quota));
                ++made;
            }
        }
        return day;
    }

    // Makes rows for the newest quota accepted days from day `from` to the last day, considering the days
    // from the last one down when there are more of them than quota.
    void FillLast(std::size_t from, std::size_t quota) {
        if (from > m_dayCount || m_dayCount - from < quota) {
            FillFirst(from, quota, true);
            return;
        }
        std::vector<std::size_t> accepted;
        accepted.reserve(quota);
        for (std::size_t day = m_dayCount; day >= from && accepted.size() < quota; --day) {
            if (Accepts(day)) {
                accepted.push_back(day);
            }
        }
        for (auto day = accepted.rbegin(); day != accepted.rend(); ++day) {
            Append(*day, std::next(day) == accepted.rend());
        }
    }

private:
    DATE DateOf(std::size_t day) const { return m_lastDate + static_cast<DATE>(day); }
    bool Accepts(std::size_t day) {
        return m_holidays == nullptr || m_holidays->IsBusinessDay(m_calendar, DateOf(day));
    }
    // last: no row is made after this one, so a pattern of the fill's own becomes that row instead of
    // being copied once more.
    void Append(std::size_t day, bool last) {
        const DATE date = DateOf(day);
        const bool carried = m_fill.bound == nullptr ||
                             m_fill.bound->reach.Reaches(m_fill.bound->memo, m_fill.bound->point, date);
        if (last && carried && m_fill.ownsPattern) {
            // The copy of the last row reaches the date column, where the last row's date was read.
            Variant& dateCell = (*m_fill.pattern)[m_dateColumn];
            if (dateCell.vt == VT_DATE) {
                dateCell.date = date;  // a plain value, rewritten in place
            } else {
                dateCell = Variant(date, VT_DATE);
            }
            m_table.push_back(std::move(m_fill.pattern));
            return;
        }
        AppendFilledRow(m_table, m_width, date, m_fill.cell, carried ? m_fill.pattern.get() : nullptr,
                        m_dateColumn);
    }

    std::deque<Row>& m_table;
    std::size_t m_width;
    DATE m_lastDate;
    std::size_t m_dayCount;
    std::size_t m_dateColumn;
    IVQXHoliday* m_holidays;  // null: every day is accepted
    BSTR& m_calendar;
    CFillCells& m_fill;
};

// Keeps the first keepOffset rows and the newest rowLimit rows, or with keepFirstRows the first
// keepOffset + rowLimit rows.
void TrimToLimit(std::deque<Row>& table, std::size_t rowLimit, std::size_t keepOffset, bool keepFirstRows) {
    if (table.size() <= keepOffset + rowLimit) {
        return;
    }
    const auto offset = static_cast<std::ptrdiff_t>(keepOffset);
    const auto limit = static_cast<std::ptrdiff_t>(rowLimit);
    if (keepFirstRows) {
        table.erase(table.begin() + offset + limit, table.end());
    } else {
        table.erase(table.begin() + offset, table.end() - limit);
    }
}

// The gap filling of TreatNullOnNewPoint and AddRow, by the rule type under settings (null: none). Takes
// ownership of calendar, the string handed to the calendar object.
void FillGapsOnNewPoint(const CFillSettings* settings, Tools::TypeNull type, RowTable& table, Row& newRow,
                        int dateColumn, int rowLimit, int keepOffset, bool keepFirstRows, bool useHolidays,
                        BSTR calendar, IVQXHoliday* holidays) {
    const CCalendarRelease release(calendar);
    // Nothing to measure a gap from (a series without rows), or no calendar to ask.
    if (!table || table->empty() || !newRow || (useHolidays && holidays == nullptr)) {
        return;
    }
    const std::vector<Variant>& last = *table->back();
    const auto column = static_cast<std::size_t>(dateColumn);
    const DATE lastDate = CellAt(last, column).date;
    const DATE newDate = CellAt(*newRow, column).date;
    const DATE gap = newDate - lastDate;
    if (!(gap >= 1.0)) {
        return;
    }
    const std::size_t limit = rowLimit > 0 ? static_cast<std::size_t>(rowLimit) : 0;
    const std::size_t offset = keepOffset > 0 ? static_cast<std::size_t>(keepOffset) : 0;

    CFillCells fill = ChooseFillCells(type, last, newRow);
    BoundFillCells(fill, type, settings, lastDate, newDate);
    // Between two valid days the gap is a few million days at most.
    if (IsValidDay(lastDate) && IsValidDay(newDate)) {
        CGapFiller filler(*table, last.size(), lastDate, fill, column, static_cast<std::size_t>(gap),
                          useHolidays ? holidays : nullptr, calendar);
        const std::size_t before = table->size();
        try {
            // Only the rows the trim below keeps are made: with a limit, the work is bounded by it.
            if (limit == 0) {
                filler.FillFirst(1, SIZE_MAX, true);
            } else if (keepFirstRows) {
                filler.FillFirst(1, offset + limit > before ? offset + limit - before : 0, true);
            } else {
                const std::size_t next = filler.FillFirst(1, offset > before ? offset - before : 0, false);
                filler.FillLast(next, limit);
            }
        } catch (...) {
            // A fill age is measured from the series' last point, which a retry would take to be the last
            // row filled here: under an age bound a failed fill takes its rows back.
            if (fill.bound) {
                table->erase(table->begin() + static_cast<std::ptrdiff_t>(before), table->end());
            }
            throw;
        }
    }
    if (limit != 0) {
        TrimToLimit(*table, limit, offset, keepFirstRows);
    }
}

// A copy of the caller's calendar string, for gap filling to free; the null string stays null.
BSTR DuplicateCalendar(BSTR calendar) {
    if (calendar == nullptr) {
        return nullptr;
    }
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(calendar), SysStringByteLen(calendar));
    if (copy == nullptr) {
        throw VariantError(E_OUTOFMEMORY);
    }
    return copy;
}

}  // namespace

// The cell and the row come by value: that is the exported signature callers link against.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void pushNewRow(int count, double date, Variant fill, Row pattern, int dateColumn, RowTable& table) {
    if (!table) {
        return;
    }
    AppendFilledRow(*table, count > 0 ? static_cast<std::size_t>(count) : 0, date, fill, pattern.get(),
                    static_cast<std::size_t>(dateColumn));
}

namespace DataProvider::Instrument {

void CLumvarElementMerger::TreatNullOnNewPoint(Tools::TypeNull type, RowTable& table, Row& newRow,
                                               int dateColumn, int rowLimit, int keepOffset,
                                               bool keepFirstRows, bool useHolidays, BSTR calendar,
                                               IVQXHoliday* holidays) {
    FillGapsOnNewPoint(m_fillSettings.get(), type, table, newRow, dateColumn, rowLimit, keepOffset,
                       keepFirstRows, useHolidays, calendar, holidays);
}

void CLumvarElementMerger::FillGapsBeforeRow(RowTable& rows, Row& row, int id, bool useHolidays,
                                             BSTR calendar, IVQXHoliday* holidays) {
    const CFillSettings* settings = m_fillSettings.get();
    FillGapsOnNewPoint(settings, RuleOf(settings, static_cast<std::uint32_t>(id), m_typeNull), rows, row,
                       m_dateColumn, m_rowLimit, 0, m_bKeepFirstRows, useHolidays,
                       DuplicateCalendar(calendar), holidays);
}

}  // namespace DataProvider::Instrument
}  // namespace QUIL
