// The rows of a merge side by side: row i holds row i of every array next to the others, each array in
// the width of its first row.
//
//   std::vector<std::size_t> widths;
//   const std::size_t width = SideBySideWidths(arrays, widths);
//   Row row = CSpareRows::NewRow(width);
//   AppendSideBySideCells(arrays, widths, i, /*ascending=*/true, *row);
#ifndef QUIL_HISTORY_SIDE_BY_SIDE_ROW_H
#define QUIL_HISTORY_SIDE_BY_SIDE_ROW_H

#include <cstddef>
#include <vector>

#include "quil/table.h"
#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {

// Fills widths with the width each array occupies (its first row's; none without rows) and returns their
// sum, the width of every row.
std::size_t SideBySideWidths(const std::vector<RowTable>& arrays, std::vector<std::size_t>& widths);

// Appends row i's cells: each array's row i, counted from its first row when ascending and from its last
// otherwise, cut to the array's width or completed with empty cells; empty cells past the array's end.
void AppendSideBySideCells(const std::vector<RowTable>& arrays, const std::vector<std::size_t>& widths,
                           std::size_t i, bool ascending, std::vector<Variant>& cells);

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_SIDE_BY_SIDE_ROW_H
