#include "spare_rows.h"

#include <utility>

namespace QUIL::DataProvider::Instrument {

CSpareRows::CSpareRows(std::deque<Row>& table) {
    m_rows.swap(table);
}

Row CSpareRows::Take() {
    while (m_next < m_rows.size()) {
        Row& spare = m_rows[m_next++];
        if (spare.use_count() == 1) {
            Row row = std::move(spare);
            row->clear();
            return row;
        }
        spare.reset();  // shared with someone: never reused
    }
    return nullptr;
}

}  // namespace QUIL::DataProvider::Instrument
