// CErrorCells: the error arrays' cells of the destination rows, placed as the merge's error columns place
// them (row i below the header rows takes row i of each error array), for an incremental refresh: the rows
// it builds again receive theirs, and the rows it keeps that move to another index change theirs.
//
//   CErrorCells errors(registry, records, log.columnCounts);  // the widths and the layout of the last merge
//   errors.InsertInto(*row, dataIndex, columnCounts);         // a new row dataIndex below the header rows
//   CErrorMoves moves;
//   errors.StageMoves(dest, headerRows, from, to, count, moves);  // rows kept that move, before any change
//   moves.Apply(dest, headerRows);                                // once the rows are in place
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
// The indices i of an error array's rows, placed width cells wide, whose cells may differ from row i - 1's,
// and rows.size() (past the end the cells are empty), in increasing order.
std::vector<std::size_t> ErrorRowChanges(const std::deque<Row>& rows, std::size_t width);

// The error cells that kept rows take at their new places, made before the destination changes and put
// in without anything that can fail.
class CErrorMoves {
public:
    // Puts the staged cells into the rows, which now stand at the data indices they were staged for: a
    // row only the destination holds changes in place, a row held elsewhere is replaced by its new copy.
    void Apply(std::deque<Row>& dest, std::size_t headerRows) noexcept;

private:
    friend class CErrorCells;
    struct Move {
        std::size_t index = 0;  // the row's data index once in place
        Row replacement;        // a held row's new copy, or null
        std::size_t cells = 0;  // where its cells start in m_cells, when changed in place
    };
    std::vector<Move> m_moves;
    std::vector<Variant> m_cells;                                  // each entry's cells, in turn
    std::vector<std::pair<std::size_t, std::size_t>> m_positions;  // each error array's column and width
};

class CErrorCells {
public:
    // records: the refresh record's entries, in the registry's order; layout: the column counts the last
    // merge placed the error columns by.
    CErrorCells(const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry,
                const std::vector<Detail::CRefreshArray>& records, const std::vector<unsigned>& layout);

    // The rows of the longest error array.
    std::size_t Longest() const { return m_longest; }
    // Whether rows laid out as columnCounts say hold their error cells where the last merge's rows do.
    bool SameLayout(const std::vector<unsigned>& columnCounts) const { return columnCounts == m_layout; }
    // Inserts into row (a data row dataIndex rows below the header rows, laid out as columnCounts says)
    // each error array's row dataIndex, or empty cells past its end, at the array's column. An exception
    // (a cell copy) leaves row partly filled.
    void InsertInto(std::vector<Variant>& row, std::size_t dataIndex,
                    const std::vector<unsigned>& columnCounts) const;
    // For the count data rows of dest from data index from on, which move to data index to on, stages in
    // moves the error cells of their new places where they differ from the cells they hold. Changes
    // nothing in dest; an exception (a cell copy) leaves moves partly staged.
    void StageMoves(const std::deque<Row>& dest, std::size_t headerRows, std::size_t from, std::size_t to,
                    std::size_t count, CErrorMoves& moves) const;

private:
    struct Entry {
        const std::deque<Row>* rows = nullptr;  // null: a data array
        std::size_t width = 0;
    };
    // Whether the row holds at its error columns the cells that data index dataIndex takes.
    bool HoldsErrorCells(const std::vector<Variant>& row, std::size_t dataIndex) const;
    // Stages the error cells of data index index for row, unless it holds them.
    void StageMove(const Row& row, std::size_t index, CErrorMoves& moves) const;

    std::vector<Entry> m_entries;  // in the registry's order
    std::vector<unsigned> m_layout;
    std::vector<const std::deque<Row>*> m_errorRows;               // each error array's rows, in turn
    std::vector<std::pair<std::size_t, std::size_t>> m_positions;  // and its column and width in the rows
    std::vector<std::size_t> m_changes;  // every error array's changes (ErrorRowChanges), in increasing order
    std::size_t m_longest = 0;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_ERROR_CELLS_H
