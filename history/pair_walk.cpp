#include "pair_walk.h"

#include <iterator>
#include <limits>

#include "missing_point.h"
#include "row_filling.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// What one array puts into a row: the cells after its date cell, or the filler in their place.
struct Part {
    const Variant* cells;
    std::size_t width;

    std::size_t Values() const { return width > 0 ? width - 1 : 0; }
};

}  // namespace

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
Row CPairWalk::BuildRow(const Lane (&lanes)[2], DATE date, bool at0, bool at1) const {
    Part parts[2];
    const bool at[2] = {at0, at1};
    for (std::size_t f = 0; f < 2; ++f) {
        const Lane& lane = lanes[f];
        parts[f] = Part{nullptr, lane.width};
        if (at[f] || (lane.cells != nullptr && m_typeNull == Tools::NullPreviousValue)) {
            parts[f].cells = lane.cells;
        } else if (lane.cells != nullptr && m_typeNull == Tools::NullNextValue &&
                   std::next(lane.at) != lane.rows->end()) {
            const std::vector<Variant>& next = **std::next(lane.at);
            parts[f] = Part{next.data(), next.size()};
        }
    }
    const std::size_t width = (m_bNoDateColumn ? 0 : 1) + parts[0].Values() + parts[1].Values();
    Row row = m_spares != nullptr ? m_spares->Take(width) : CSpareRows::NewRow(width);
    FillRow(*row, width, [&](auto& put) {
        if (!m_bNoDateColumn && at0) {
            put(lanes[0].cells[0]);
        } else if (!m_bNoDateColumn) {
            put(Variant(date, VT_DATE));
        }
        PutCells(put, parts[0].cells, 1, parts[0].width, m_filler);
        PutCells(put, parts[1].cells, 1, parts[1].width, m_filler);
    });
    return row;
}

}  // namespace QUIL::DataProvider::Instrument
