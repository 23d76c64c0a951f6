/*
 * Snapshots the data tables' row lists on construction and swaps them back on destruction, unless
 * m_headerArray is null by then.
 */
#include "header_rollback.h"

#include <algorithm>

#include "header_rows.h"

namespace QUIL::DataProvider::Instrument {

CHeaderRollback::CHeaderRollback(const RowTable& headerArray, std::int32_t nbHeaderRows,
                                 const std::vector<RowTable>& arrays, const RowTable& destination) {
    if (HeaderRowCount(nbHeaderRows) == 0 || !headerArray->empty()) {
        return;
    }
    for (const RowTable& rows : arrays) {
        const bool saved = std::any_of(m_saved.begin(), m_saved.end(),
                                       [&rows](const auto& entry) { return entry.first == rows; });
        if (rows != destination && !saved) {
            // Copies the row pointers, not the cells: a row edited in place afterwards stays
            // edited after the swap back.
            m_saved.emplace_back(rows, *rows);
        }
    }
    m_headerArray = headerArray;
}

CHeaderRollback::~CHeaderRollback() {
    if (!m_headerArray) {
        return;
    }
    for (auto& [rows, saved] : m_saved) {
        rows->swap(saved);
    }
    // The constructor sets m_headerArray only when that table is empty, so clearing it restores
    // its earlier state.
    m_headerArray->clear();
}

}  // namespace QUIL::DataProvider::Instrument
