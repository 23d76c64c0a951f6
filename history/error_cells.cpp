#include "error_cells.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace QUIL::DataProvider::Instrument {

void InsertCellsAt(std::vector<Variant>& row, std::size_t column, std::vector<Variant>& cells) {
    if (cells.empty()) {
        return;
    }
    if (row.size() < column) {
        row.resize(column);
    }
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(column), std::make_move_iterator(cells.begin()),
               std::make_move_iterator(cells.end()));
}

void MakeErrorCells(const std::vector<Variant>* source, std::size_t width, std::vector<Variant>& cells) {
    if (source != nullptr) {
        cells.assign(source->begin(), source->end());
    } else {
        cells.clear();
    }
    cells.resize(width);
}

CErrorCells::CErrorCells(const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry,
                         const std::vector<Detail::CRefreshArray>& records) {
    assert(records.size() == registry.size());
    m_entries.reserve(registry.size());
    auto record = records.begin();
    for (const auto& entry : registry) {
        Entry placed;
        if (entry.second->isErrorData) {
            placed.rows = entry.second->rows.get();
            placed.width = record->widest;
            m_longest = std::max(m_longest, placed.rows->size());
        }
        m_entries.push_back(placed);
        ++record;
    }
}

void CErrorCells::InsertInto(std::vector<Variant>& row, std::size_t dataIndex,
                             const std::vector<unsigned>& columnCounts) const {
    std::size_t column = columnCounts.empty() ? 0 : columnCounts.front();
    std::size_t nextCount = 1;
    std::vector<Variant> cells;
    for (const Entry& entry : m_entries) {
        if (entry.rows == nullptr) {
            if (nextCount < columnCounts.size()) {
                column += columnCounts[nextCount++];
            }
            continue;
        }
        MakeErrorCells(dataIndex < entry.rows->size() ? (*entry.rows)[dataIndex].get() : nullptr, entry.width,
                       cells);
        InsertCellsAt(row, column, cells);
        column += entry.width;
    }
}

}  // namespace QUIL::DataProvider::Instrument
