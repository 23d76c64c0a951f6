// CErrorCells: the error arrays' cells of one destination row, placed as the merge's error columns place
// them, for the rows an incremental refresh builds again while the rows it keeps keep theirs.
//
//   CErrorCells errors(registry, records);           // the widths come from the record
//   errors.InsertInto(*row, dataIndex, columnCounts);  // row dataIndex below the header rows
#ifndef QUIL_HISTORY_ERROR_CELLS_H
#define QUIL_HISTORY_ERROR_CELLS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "quil/lumvar_element_merger.h"
#include "refresh_log.h"

namespace QUIL::DataProvider::Instrument {

// Moves cells into row at column, leaving them empty. A row too short to reach the column is first
// padded with empty cells. The cells are made beforehand, so a failed copy leaves the row as it was.
void InsertCellsAt(std::vector<Variant>& row, std::size_t column, std::vector<Variant>& cells);
// width cells: copies of source (when given) followed by empty cells.
void MakeErrorCells(const std::vector<Variant>* source, std::size_t width, std::vector<Variant>& cells);

class CErrorCells {
public:
    // records: the refresh record's entries, in the registry's order.
    CErrorCells(const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry,
                const std::vector<Detail::CRefreshArray>& records);

    // The rows of the longest error array.
    std::size_t Longest() const { return m_longest; }
    // Inserts into row (a data row dataIndex rows below the header rows, laid out as columnCounts says)
    // each error array's row dataIndex, or empty cells past its end, at the array's column. An exception
    // (a cell copy) leaves row partly filled.
    void InsertInto(std::vector<Variant>& row, std::size_t dataIndex,
                    const std::vector<unsigned>& columnCounts) const;

private:
    struct Entry {
        const std::deque<Row>* rows = nullptr;  // null: a data array
        std::size_t width = 0;
    };
    std::vector<Entry> m_entries;  // in the registry's order
    std::size_t m_longest = 0;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_ERROR_CELLS_H
