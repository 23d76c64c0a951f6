#include "spare_rows.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>
#include <vector>

namespace QUIL::DataProvider::Instrument {

CSpareRows::CSpareRows(std::deque<Row>& table) {
    m_rows.swap(table);
    m_end = m_rows.size();
}

CSpareRows CSpareRows::Split(std::size_t count) {
    assert(!m_bFromBack);
    CSpareRows part;
    part.m_source = &Rows();
    part.m_next = m_next;
    part.m_end = m_next + std::min(count, Left());
    m_next = part.m_end;
    return part;
}

void CSpareRows::GiveTableTo(std::deque<Row>& table) {
    assert(m_source == nullptr && table.empty());
    table.swap(m_rows);
    m_next = m_end = 0;
}

// Take's way when the next row is shared: the next that only the pool holds, the others let go of on the
// way.
Row CSpareRows::TakeSpare(std::size_t width) {
    std::deque<Row>& rows = Rows();
    while (m_next < m_end) {
        Row& spare = m_bFromBack ? rows[--m_end] : rows[m_next++];
        if (spare.use_count() == 1) {
            return std::move(spare);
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
