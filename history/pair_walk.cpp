#include "pair_walk.h"

#include <limits>

#include "missing_point.h"
#include "row_filling.h"

namespace QUIL::DataProvider::Instrument {

bool CPairWalk::Applies(const CMergeSettings& settings, const std::vector<RowTable>& arrays) {
    return arrays.size() == 2 && settings.dateColumn == 0 && settings.fills == nullptr;
}

CPairWalk::CPairWalk(const CMergeSettings& settings, const std::vector<RowTable>& arrays)
    : m_typeNull(settings.typeNull),
      m_bCommonOnly(settings.typeNull == Tools::NullCommonDatesOnly),
      m_bNoDateColumn(settings.noDateColumn),
      m_filler(MissingPointCell(settings.typeNull)),
      m_arrays(arrays) {
    assert(Applies(settings, arrays));
}

bool CPairWalk::Load(Lane& lane, std::size_t f, const Cursor& cursor) const {
    const std::deque<Row>& rows = *m_arrays[f];
    assert(cursor.first <= cursor.remaining && cursor.remaining <= rows.size());
    lane.rows = &rows;
    lane.first = cursor.first;
    if (cursor.remaining == cursor.first) {
        Consume(lane);
        return !m_bCommonOnly;
    }
    lane.at = rows.begin() + static_cast<std::ptrdiff_t>(cursor.remaining - 1);
    return Read(lane);
}

void CPairWalk::Consume(Lane& lane) const {
    lane.cells = nullptr;
    lane.width = lane.rows->size() == lane.first ? 0 : lane.rows->back()->size();
    lane.date = -std::numeric_limits<DATE>::infinity();
}

// The row laid out as the row builder lays it out with the date in column 0: the date cell (the first
// array's own when it has a point at the date), then each array's cells after its date cell.
Row CPairWalk::BuildRow(Part first, Part second, DATE date, const Variant* dateCell) const {
    const std::size_t width = (m_bNoDateColumn ? 0 : 1) + first.Values() + second.Values();
    Row row = m_spares != nullptr ? m_spares->Take(width) : CSpareRows::NewRow(width);
    FillRow(*row, width, [&](auto& put) {
        if (!m_bNoDateColumn && dateCell != nullptr) {
            put(*dateCell);
        } else if (!m_bNoDateColumn) {
            put(Variant(date, VT_DATE));
        }
        PutCells(put, first.cells, 1, first.width, m_filler);
        PutCells(put, second.cells, 1, second.width, m_filler);
    });
    return row;
}

}  // namespace QUIL::DataProvider::Instrument
