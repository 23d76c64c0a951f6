// The table model of the history merge: rows of cells, tables of rows, and registered arrays.
//
// Rows and tables are shared, reference-counted objects: the same Row may sit in a caller's array, in a
// merger's header table and in its destination at once. An empty handle (nullptr) holds no row or no
// table, which is distinct from an empty row or a table without rows.
//
//   QUIL::RowTable series = std::make_shared<std::deque<QUIL::Row>>();
//   series->push_back(std::make_shared<std::vector<QUIL::Variant>>(
//       std::vector<QUIL::Variant>{QUIL::Variant(45000.0, VT_DATE), QUIL::Variant(101.25)}));
#ifndef QUIL_TABLE_H
#define QUIL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "quil/variant.h"

namespace QUIL {

using Row = std::shared_ptr<std::vector<Variant>>;
using RowTable = std::shared_ptr<std::deque<Row>>;

// One registered history array: its table, shared with the caller, and whether it holds error data
// (messages placed as extra columns) instead of a dated series.
struct CDataArray {
    RowTable rows;
    bool isErrorData = false;
};

namespace Tools {

// The rule for a point that a series lacks. Any other value behaves as NullBlank.
enum TypeNull : std::int32_t {
    NullBlank = 0,            // empty cells
    NullZero = 1,             // the text "0"
    NullNA = 2,               // the text "#N/A"
    NullNoData = 3,           // the text "#N/A ND"
    NullCommonDatesOnly = 4,  // merge by date: only dates present in every series
    NullPreviousValue = 5,    // the series' last point before the date
    NullNextValue = 6,        // the series' first point after the date
};

}  // namespace Tools

// Checked access: an index past the end raises std::out_of_range with the container's usual text.
inline const Variant& CellAt(const std::vector<Variant>& row, std::size_t index) {
    if (index >= row.size()) {
        throw std::out_of_range("invalid vector<T> subscript");
    }
    return row[index];
}

inline const Row& RowAt(const std::deque<Row>& table, std::size_t index) {
    if (index >= table.size()) {
        throw std::out_of_range("invalid deque<T> subscript");
    }
    return table[index];
}

// The number of cells of the table's widest row (0 for a table without rows).
inline std::size_t WidestRow(const std::deque<Row>& table) {
    std::size_t widest = 0;
    for (const Row& row : table) {
        widest = row->size() > widest ? row->size() : widest;
    }
    return widest;
}

}  // namespace QUIL

#endif  // QUIL_TABLE_H
