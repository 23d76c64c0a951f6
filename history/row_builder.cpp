// The row builder of a merge by date.
#include "row_builder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "missing_point.h"

namespace QUIL::DataProvider::Instrument {

CRowBuilder::CRowBuilder(const CLumvarElementMerger& merger)
    : m_typeNull(merger.m_typeNull),
      m_dateColumn(static_cast<std::size_t>(merger.m_dateColumn)),
      m_bNoDateColumn(merger.m_bNoDateColumn),
      m_filler(MissingPointCell(merger.m_typeNull)) {}

std::vector<CRowBuilder::Cursor> CRowBuilder::CursorsAtLastRows(const std::vector<RowTable>& arrays) {
    std::vector<Cursor> cursors;
    cursors.reserve(arrays.size());
    for (const RowTable& rows : arrays) {
        cursors.push_back(Cursor{rows->size()});
    }
    return cursors;
}

bool CRowBuilder::IsFinished(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors) {
    return arrays.empty() || std::all_of(cursors.begin(), cursors.end(),
                                         [](const Cursor& cursor) { return cursor.remaining == 0; });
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
    DATE date = 0;
    bool allEqual = true;
    const HRESULT chosen = ChooseDate(arrays, cursors, date, allEqual);
    if (chosen != S_OK) {
        return chosen;
    }
    if (m_typeNull == Tools::NullCommonDatesOnly && !allEqual) {
        // No cursor is exhausted here: the arrays at the greatest date pass it, the others wait.
        for (std::size_t f = 0; f < arrays.size(); ++f) {
            if (CurrentDate(*arrays[f], cursors[f]) == date) {
                --cursors[f].remaining;
            }
        }
        return S_FALSE;
    }

    m_parts.clear();
    std::size_t width = 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        m_parts.push_back(PartOf(*arrays[f], cursors[f], date));
        width += CellCount(m_parts.back(), f == 0 && !m_bNoDateColumn);
    }

    Row built;
    if (newRow != nullptr) {
        built = std::make_shared<std::vector<Variant>>();
        built->reserve(width);
    }
    const std::size_t firstCount = columnCounts != nullptr ? columnCounts->size() : 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const Part& part = m_parts[f];
        const bool withDate = f == 0 && !m_bNoDateColumn;
        if (built) {
            AppendPart(part, withDate, date, *built);
        }
        if (columnCounts != nullptr) {
            columnCounts->push_back(static_cast<unsigned>(CellCount(part, withDate)));
        }
        if (part.atDate) {
            --cursors[f].remaining;
        }
    }
    if (columnCounts != nullptr && !m_bNoDateColumn) {
        --(*columnCounts)[firstCount];  // the date cell is counted by the column before the arrays
    }
    if (newRow != nullptr) {
        *newRow = std::move(built);
    }
    return S_OK;
}

HRESULT CRowBuilder::ChooseDate(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors,
                                DATE& date, bool& allEqual) const {
    bool found = false;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const Cursor cursor = cursors[f];
        if (cursor.remaining == 0) {
            if (m_typeNull == Tools::NullCommonDatesOnly) {
                return E_FAIL;
            }
            continue;
        }
        const Variant& cell = CellAt(*(*arrays[f])[cursor.remaining - 1], m_dateColumn);
        // A NaN day count equals no date, so it could never be consumed: it stops the merge too.
        if (cell.vt != VT_DATE || std::isnan(cell.date)) {
            return E_FAIL;
        }
        if (found && cell.date != date) {
            allEqual = false;
        }
        if (!found || cell.date > date) {
            date = cell.date;
        }
        found = true;
    }
    return found ? S_OK : E_FAIL;
}

CRowBuilder::Part CRowBuilder::PartOf(const std::deque<Row>& rows, Cursor cursor, DATE date) const {
    if (rows.empty()) {
        return Part{nullptr, 0, false};  // no row to take a width from: no value cells
    }
    if (cursor.remaining == 0) {
        return Part{nullptr, rows.back()->size(), false};
    }
    const std::vector<Variant>& current = *rows[cursor.remaining - 1];
    if (CurrentDate(rows, cursor) == date) {
        return Part{&current, current.size(), true};
    }
    // The array's newest unconsumed point is older than the row's date.
    if (m_typeNull == Tools::NullPreviousValue) {
        return Part{&current, current.size(), false};
    }
    if (m_typeNull == Tools::NullNextValue && cursor.remaining < rows.size()) {
        const std::vector<Variant>& next = *rows[cursor.remaining];
        return Part{&next, next.size(), false};
    }
    return Part{nullptr, current.size(), false};
}

std::size_t CRowBuilder::CellCount(const Part& part, bool withDate) const {
    return part.width - (m_dateColumn < part.width ? 1 : 0) + (withDate ? 1 : 0);
}

// The part's cells in their order, its date cell replaced by the row's date cell when withDate is set
// and left out otherwise. A part without a date position (an array without rows) puts its date cell last.
void CRowBuilder::AppendPart(const Part& part, bool withDate, DATE date, std::vector<Variant>& cells) const {
    const bool hasDatePosition = m_dateColumn < part.width;
    const std::size_t split = hasDatePosition ? m_dateColumn : part.width;
    AppendRange(part, 0, split, cells);
    if (withDate) {
        if (part.atDate) {
            cells.push_back((*part.cells)[m_dateColumn]);
        } else {
            cells.emplace_back(date, VT_DATE);
        }
    }
    AppendRange(part, hasDatePosition ? split + 1 : split, part.width, cells);
}

void CRowBuilder::AppendRange(const Part& part, std::size_t from, std::size_t to,
                              std::vector<Variant>& cells) const {
    if (part.cells == nullptr) {
        cells.insert(cells.end(), to - from, m_filler);
        return;
    }
    const auto first = part.cells->begin();
    cells.insert(cells.end(), first + static_cast<std::ptrdiff_t>(from),
                 first + static_cast<std::ptrdiff_t>(to));
}

DATE CRowBuilder::CurrentDate(const std::deque<Row>& rows, Cursor cursor) const {
    return CellAt(*rows[cursor.remaining - 1], m_dateColumn).date;
}

HRESULT CLumvarElementMerger::BuildRow(const std::vector<RowTable>& arrays, std::vector<cursor>& cursors,
                                       Row& newRow, std::vector<unsigned>* columnCounts) const {
    CRowBuilder builder(*this);
    return builder.Build(arrays, cursors, newRow, columnCounts);
}

bool CLumvarElementMerger::IsFinished(const std::vector<RowTable>& arrays,
                                      const std::vector<cursor>& cursors) const {
    return CRowBuilder::IsFinished(arrays, cursors);
}

}  // namespace QUIL::DataProvider::Instrument
