// The row builder of a merge by date.
#include "row_builder.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "missing_point.h"
#include "prefetch.h"
#include "quil/lumvar_element_merger.h"
#include "row_filling.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// The date of a row, as CRowBuilder::DateOf reads it; a null row holds none.
inline DATE DateIn(const std::vector<Variant>* row, std::size_t dateColumn) {
    if (row == nullptr || dateColumn >= row->size() || (*row)[dateColumn].vt != VT_DATE) {
        return std::numeric_limits<DATE>::quiet_NaN();
    }
    return (*row)[dateColumn].date;
}

}  // namespace

CRowBuilder::CRowBuilder(Tools::TypeNull typeNull, int dateColumn, bool noDateColumn)
    : m_typeNull(typeNull),
      m_dateColumn(static_cast<std::size_t>(dateColumn)),
      m_bNoDateColumn(noDateColumn),
      m_filler(MissingPointCell(typeNull)) {}

std::vector<CRowBuilder::Cursor> CRowBuilder::CursorsAtLastRows(const std::vector<RowTable>& arrays,
                                                                const std::vector<std::size_t>* firstRows) {
    assert(firstRows == nullptr || firstRows->size() == arrays.size());
    std::vector<Cursor> cursors;
    cursors.reserve(arrays.size());
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::size_t first = firstRows != nullptr ? (*firstRows)[f] : 0;
        assert(first <= arrays[f]->size());
        cursors.push_back(Cursor{arrays[f]->size(), first});
    }
    return cursors;
}

bool CRowBuilder::IsFinished(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors) {
    return arrays.empty() || std::all_of(cursors.begin(), cursors.end(), [](const Cursor& cursor) {
               return cursor.remaining == cursor.first;
           });
}

HRESULT CRowBuilder::Build(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors, Row& newRow,
                           std::vector<unsigned>* columnCounts) {
    return Advance(arrays, cursors, &newRow, columnCounts);
}

HRESULT CRowBuilder::Skip(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors,
                          std::vector<unsigned>* columnCounts) {
    return Advance(arrays, cursors, nullptr, columnCounts);
}

HRESULT CRowBuilder::Advance(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors, Row* newRow,
                             std::vector<unsigned>* columnCounts) {
    const bool commonDatesOnly = m_typeNull == Tools::NullCommonDatesOnly;
    Follow(arrays, cursors);
    DATE date = 0;
    bool allEqual = true;
    const HRESULT chosen = ChooseDate(date, allEqual);
    if (chosen != S_OK) {
        m_bStepping = false;
        return chosen;
    }
    if (commonDatesOnly && !allEqual && m_bJumpToCommonDates && m_bManyArrays && !m_bStepping) {
        // Every current date is readable: the one-date steps from here pass what the jump passes.
        const Jump jump = JumpToCommonDate(arrays, cursors);
        if (jump == Jump::Floor) {
            return S_FALSE;  // points consumed down to the floor, where the walk ends
        }
        m_bStepping = jump == Jump::Unsure;
        if (jump == Jump::Common) {
            Follow(arrays, cursors);
            allEqual = true;
            ChooseDate(date, allEqual);  // every current date is the same now
        }
    }
    if (commonDatesOnly && !allEqual) {
        // No cursor is exhausted here: the arrays at the greatest date pass it, the others wait.
        for (std::size_t f = 0; f < m_lanes.size(); ++f) {
            if (m_lanes[f].date == date) {
                StepDown(m_lanes[f], --cursors[f].remaining);
            }
        }
        return S_FALSE;
    }

    std::size_t width = m_bNoDateColumn ? 0 : 1;
    for (std::size_t f = 0; f < m_lanes.size(); ++f) {
        ChoosePart(f, date);
        width += m_lanes[f].part.values;
    }
    if (newRow != nullptr) {
        Row built = m_spares != nullptr ? m_spares->Take(width) : CSpareRows::NewRow(width);
        FillParts(date, width, *built);
        *newRow = std::move(built);
    }
    if (columnCounts != nullptr) {
        // The date cell is counted by the column before the arrays.
        for (const Lane& lane : m_lanes) {
            columnCounts->push_back(static_cast<unsigned>(lane.part.values));
        }
    }
    // The arrays with a point at the date move on at once, so that the loads of their next rows are under
    // way while the caller takes the row.
    for (std::size_t f = 0; f < m_lanes.size(); ++f) {
        if (m_lanes[f].part.atDate) {
            StepDown(m_lanes[f], --cursors[f].remaining);
        }
    }
    m_bStepping = false;
    return S_OK;
}

bool CRowBuilder::AllAtOrBelow(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors,
                               DATE floor) {
    Follow(arrays, cursors);
    return std::all_of(m_lanes.begin(), m_lanes.end(), [this, floor](const Lane& lane) {
        switch (lane.head) {
            case Lane::Head::Exhausted:
                return m_typeNull != Tools::NullCommonDatesOnly;
            case Lane::Head::TooShort:
            case Lane::Head::NotADate:
                return false;
            case Lane::Head::Date:
                break;
        }
        return lane.date <= floor;
    });
}

// Each array's cursor goes down while its date is above the lowest current date, which falls whenever
// an array lands below it; when no array lands below it any more, every current date is that date. The
// one-date steps move one array above the lowest date at a time, and an array above it stays above it
// until it moves (the lowest date never rises), so in whatever order the arrays move they pass the same
// points and meet at the same date: the steps end here too, whatever order the dates come in, as long
// as every date passed can be read and no array runs out.
CRowBuilder::Jump CRowBuilder::JumpToCommonDate(const std::vector<RowTable>& arrays,
                                                std::vector<Cursor>& cursors) {
    m_jumped = cursors;
    if (m_ahead.size() != arrays.size()) {
        m_ahead.assign(arrays.size(), Ahead{});
    }
    std::vector<DATE>& dates = m_jumpedDates;
    dates.resize(arrays.size());
    DATE target = 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::size_t remaining = m_jumped[f].remaining;
        if (remaining == m_jumped[f].first || !ReadDate(f, *arrays[f], remaining - 1, dates[f])) {
            return Jump::Unsure;
        }
        target = f == 0 ? dates[f] : std::min(target, dates[f]);
    }
    bool settled = false;
    while (!settled) {
        settled = true;
        // Below the floor the arrays only go down to it: the next range starts there.
        const DATE bound = m_bHasFloor ? std::max(target, m_floor) : target;
        for (std::size_t f = 0; f < arrays.size(); ++f) {
            std::size_t& remaining = m_jumped[f].remaining;
            while (dates[f] > bound) {
                DATE next = 0;
                if (remaining == m_jumped[f].first + 1 || !ReadDate(f, *arrays[f], remaining - 2, next)) {
                    return Jump::Unsure;
                }
                --remaining;
                dates[f] = next;
            }
            if (dates[f] < target) {
                target = dates[f];
                settled = false;
            }
        }
    }
    cursors.swap(m_jumped);
    return m_bHasFloor && target <= m_floor ? Jump::Floor : Jump::Common;
}

bool CRowBuilder::ReadDate(std::size_t lane, const std::deque<Row>& rows, std::size_t index, DATE& date) {
    Ahead& ahead = m_ahead[lane];
    if (ahead.count == 0 || index > ahead.top || ahead.top - index >= ahead.count) {
        // The dates of the next rows down. Reading a row the walk does not reach is harmless: none of its
        // cells is used, and a row handle without a row reads as no date.
        ahead.top = index;
        ahead.count = std::min(kDatesAhead, index + 1);
        ahead.dates.resize(kDatesAhead);
        // A level at a time (the handles, the row objects, the date cells), so that the loads of a level
        // are under way together instead of each row waiting on the one before.
        std::array<const std::vector<Variant>*, kDatesAhead> objects{};
        for (std::size_t k = 0; k < ahead.count; ++k) {
            objects[k] = rows[index - k].get();
            Prefetch(objects[k]);
        }
        // The handles of the next run down, for the next time this array runs out of dates.
        for (std::size_t k = kDatesAhead; k < 2 * kDatesAhead && k <= index; k += kHandlesPerLine) {
            Prefetch(&rows[index - k]);
        }
        for (std::size_t k = 0; k < ahead.count; ++k) {
            if (objects[k] != nullptr && m_dateColumn < objects[k]->size()) {
                Prefetch(objects[k]->data() + m_dateColumn);
            }
        }
        for (std::size_t k = 0; k < ahead.count; ++k) {
            ahead.dates[k] = DateIn(objects[k], m_dateColumn);
        }
    }
    const DATE found = ahead.dates[ahead.top - index];
    if (std::isnan(found)) {
        return false;
    }
    date = found;
    return true;
}

DATE CRowBuilder::DateOf(const Row& row, std::size_t dateColumn) {
    return DateIn(row.get(), dateColumn);
}

void CRowBuilder::Follow(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors) {
    if (m_lanes.size() != arrays.size()) {
        m_lanes.assign(arrays.size(), Lane{});
        m_bManyArrays = arrays.size() > kStreamedArrays;
        m_bPrefetch = arrays.size() > kSelfStreamedArrays;
    }
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        Lane& lane = m_lanes[f];
        const Cursor& cursor = cursors[f];
        assert(cursor.first <= cursor.remaining && cursor.remaining <= arrays[f]->size());
        const std::size_t remaining = cursor.remaining;
        const bool sameArray = lane.rows == arrays[f].get() && lane.first == cursor.first;
        if (sameArray && lane.remaining == remaining) {
            continue;
        }
        if (sameArray && lane.remaining == remaining + 1) {
            StepDown(lane, remaining);  // the usual step: one row towards the start
        } else {
            Seek(lane, *arrays[f], cursor);
        }
    }
}

void CRowBuilder::StepDown(Lane& lane, std::size_t remaining) const {
    assert(remaining + 1 == lane.remaining);
    lane.remaining = remaining;
    if (remaining == lane.first) {
        lane.cells = nullptr;
        lane.date = 0;
        lane.width = lane.rows->back()->size();
        lane.head = Lane::Head::Exhausted;
        return;
    }
    --lane.at;
    if (m_bPrefetch && remaining - lane.first > static_cast<std::size_t>(kHandlesAhead)) {
        // Each row is three loads deep (its handle in the table, the row object, its cells), and the
        // arrays are read in turn, so the processor cannot see far enough down any one of them: each
        // level is asked for a few rows before the level below needs it.
        Prefetch(&*(lane.at - kHandlesAhead));
        PrefetchRowsBelow(lane.at);
    }
    Read(lane);
}

void CRowBuilder::Seek(Lane& lane, const std::deque<Row>& rows, const Cursor& cursor) const {
    const std::size_t remaining = cursor.remaining;
    lane.rows = &rows;
    lane.remaining = remaining;
    lane.first = cursor.first;
    if (remaining == cursor.first) {
        lane.cells = nullptr;
        lane.date = 0;
        lane.width = rows.size() == cursor.first ? 0 : rows.back()->size();
        lane.head = Lane::Head::Exhausted;
        return;
    }
    lane.at = rows.begin() + static_cast<std::ptrdiff_t>(remaining - 1);
    Read(lane);
}

void CRowBuilder::Read(Lane& lane) const {
    const std::vector<Variant>& current = **lane.at;
    lane.cells = current.data();
    lane.width = current.size();
    lane.date = 0;
    if (m_dateColumn >= lane.width) {
        lane.head = Lane::Head::TooShort;
        return;
    }
    const Variant& cell = lane.cells[m_dateColumn];
    lane.date = cell.date;
    // A NaN day count equals no date, so it could never be consumed: it stops the merge too.
    lane.head = cell.vt == VT_DATE && !std::isnan(cell.date) ? Lane::Head::Date : Lane::Head::NotADate;
}

HRESULT CRowBuilder::ChooseDate(DATE& date, bool& allEqual) const {
    bool found = false;
    for (const Lane& lane : m_lanes) {
        switch (lane.head) {
            case Lane::Head::Exhausted:
                if (m_typeNull == Tools::NullCommonDatesOnly) {
                    return E_FAIL;
                }
                continue;
            case Lane::Head::TooShort:
                throw std::out_of_range("invalid vector<T> subscript");
            case Lane::Head::NotADate:
                return E_FAIL;
            case Lane::Head::Date:
                break;
        }
        if (found && lane.date != date) {
            allEqual = false;
        }
        if (!found || lane.date > date) {
            date = lane.date;
        }
        found = true;
    }
    return found ? S_OK : E_FAIL;
}

void CRowBuilder::ChoosePart(std::size_t f, DATE date) {
    Lane& lane = m_lanes[f];
    Part& part = lane.part;
    part.atDate = false;
    part.width = lane.width;  // exhausted: the last row's width; an array without rows has none
    part.cells = nullptr;
    if (lane.head != Lane::Head::Exhausted) {
        if (lane.date == date) {
            part.atDate = true;
            part.cells = lane.cells;
        } else {
            FillPart(f, lane, date);  // the array's newest unconsumed point is older than the row's date
        }
    }
    part.split = std::min(m_dateColumn, part.width);
    part.resume = part.split + (part.split < part.width ? 1 : 0);
    part.values = part.width - (part.resume - part.split);
}

void CRowBuilder::FillPart(std::size_t f, Lane& lane, DATE date) const {
    Part& part = lane.part;
    const Tools::TypeNull rule = m_fills != nullptr ? m_fills->Rule(f) : m_typeNull;
    if (rule == Tools::NullPreviousValue) {
        if (m_fills == nullptr || m_fills->Reaches(f, lane.date, date)) {
            part.cells = lane.cells;
        }
    } else if (rule == Tools::NullNextValue && lane.remaining < lane.rows->size()) {
        const Row& next = (*lane.rows)[lane.remaining];
        if (m_fills == nullptr || m_fills->Reaches(f, DateOf(next, m_dateColumn), date)) {
            part.cells = next->data();
            part.width = next->size();
        }
    }
}

// Each part's cells in their order, its date cell left out; the first part's replaced by the row's date
// cell unless the date column is left out. A part without a date position (an array without rows) puts
// that date cell last.
void CRowBuilder::FillParts(DATE date, std::size_t width, std::vector<Variant>& cells) const {
    FillRow(cells, width, [&](auto& put) {
        for (std::size_t f = 0; f < m_lanes.size(); ++f) {
            const Part& part = m_lanes[f].part;
            const Variant& filler = m_fills != nullptr ? m_fills->Filler(f) : m_filler;
            PutCells(put, part.cells, 0, part.split, filler);
            if (f == 0 && !m_bNoDateColumn && part.atDate) {
                put(part.cells[m_dateColumn]);
            } else if (f == 0 && !m_bNoDateColumn) {
                put(Variant(date, VT_DATE));
            }
            PutCells(put, part.cells, part.resume, part.width, filler);
        }
    });
}

// The merger's own steps, kept as exported members of its interface; each call makes a builder, while a
// merge makes one builder for all its rows.
HRESULT CLumvarElementMerger::BuildRow(const std::vector<RowTable>& arrays, std::vector<cursor>& cursors,
                                       Row& newRow, std::vector<unsigned>* columnCounts) const {
    std::vector<CRowBuilder::Cursor> positions;
    positions.reserve(cursors.size());
    for (const cursor& at : cursors) {
        positions.push_back(CRowBuilder::Cursor{at.remaining});
    }
    CRowBuilder builder(m_typeNull, m_dateColumn, m_bNoDateColumn);
    const std::unique_ptr<CSeriesFills> fills =
        CSeriesFills::ForMerge(m_fillSettings.get(), m_typeNull, m_tDataArrays);
    builder.FillBy(fills.get());
    const HRESULT built = builder.Build(arrays, positions, newRow, columnCounts);
    for (std::size_t f = 0; f < cursors.size(); ++f) {
        cursors[f].remaining = positions[f].remaining;
    }
    return built;
}

bool CLumvarElementMerger::IsFinished(const std::vector<RowTable>& arrays,
                                      const std::vector<cursor>& cursors) const {
    return arrays.empty() ||
           std::all_of(cursors.begin(), cursors.end(), [](const cursor& at) { return at.remaining == 0; });
}

}  // namespace QUIL::DataProvider::Instrument
