#include "spare_rows.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace QUIL::DataProvider::Instrument {

CSpareRows::CSpareRows(std::deque<Row>& table) {
    m_rows.swap(table);
}

CSpareRows CSpareRows::Split(std::size_t count) {
    CSpareRows part;
    const std::size_t taken = std::min(count, Left());
    const auto from = m_rows.begin() + static_cast<std::ptrdiff_t>(m_next);
    part.m_rows.assign(std::make_move_iterator(from),
                       std::make_move_iterator(from + static_cast<std::ptrdiff_t>(taken)));
    m_next += taken;
    return part;
}

Row CSpareRows::Take(std::size_t width) {
    while (m_next < m_rows.size()) {
        Row& spare = m_rows[m_next++];
        if (spare.use_count() == 1) {
            Row row = std::move(spare);
            row->clear();
            row->reserve(width);
            return row;
        }
        spare.reset();  // shared with someone: never reused
    }
    return NewRow(width);
}

Row CSpareRows::NewRow(std::size_t width) {
    Row row = std::make_shared<std::vector<Variant>>();
    row->reserve(width);
    return row;
}

}  // namespace QUIL::DataProvider::Instrument
