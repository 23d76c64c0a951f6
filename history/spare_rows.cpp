#include "spare_rows.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace QUIL::DataProvider::Instrument {

CSpareRows::CSpareRows(std::deque<Row>& table) {
    m_rows.swap(table);
    m_end = m_rows.size();
    m_slots = m_end;
}

CSpareRows CSpareRows::Split(std::size_t count) {
    assert(!m_bFromBack);
    CSpareRows part;
    part.m_source = &Rows();
    part.m_next = m_next;
    part.m_end = m_next + std::min(count, Left());
    part.m_first = part.m_next;
    part.m_slots = part.m_end - part.m_next;
    m_next = part.m_end;
    return part;
}

bool CSpareRows::Place(Row& row) {
    if (m_bDeclined || m_placed == m_slots) {
        return false;
    }
    const std::size_t slot = SlotOf(m_placed);
    const bool handedOut = m_bFromBack ? slot >= m_end : slot < m_next;
    if (!handedOut) {
        m_bDeclined = true;  // the rows after it go elsewhere too, so that they stay in order
        return false;
    }
    Rows()[slot] = std::move(row);
    ++m_placed;
    return true;
}

void CSpareRows::MovePlacedInto(std::vector<Row>& rows) {
    if (m_placed == 0) {
        return;
    }
    std::vector<Row> all;
    all.reserve(m_placed + rows.size());
    std::deque<Row>& table = Rows();
    for (std::size_t k = 0; k < m_placed; ++k) {
        all.push_back(std::move(table[SlotOf(k)]));
    }
    std::move(rows.begin(), rows.end(), std::back_inserter(all));
    rows.swap(all);
    m_placed = 0;
    m_bDeclined = true;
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
