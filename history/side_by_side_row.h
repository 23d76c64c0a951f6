// The rows of a merge side by side: row i holds row i of every array next to the others, each array in
// the width of its first row. An array's rows are those from firstRows[f] on (all of them when firstRows
// is null): the rows above are header rows left in place. Inline: a merge calls them once per row.
//
//   std::vector<std::size_t> widths;
//   const std::size_t width = SideBySideWidths(arrays, nullptr, widths);
//   Row row = CSpareRows::NewRow(width);
//   FillRow(*row, width, [&](auto& put) { PutSideBySideCells(put, arrays, nullptr, widths, i, true); });
#ifndef QUIL_HISTORY_SIDE_BY_SIDE_ROW_H
#define QUIL_HISTORY_SIDE_BY_SIDE_ROW_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "quil/table.h"
#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {

// Fills widths with the width each array occupies (its first row's; none without rows) and returns their
// sum, the width of every row.
inline std::size_t SideBySideWidths(const std::vector<RowTable>& arrays,
                                    const std::vector<std::size_t>* firstRows,
                                    std::vector<std::size_t>& widths) {
    widths.clear();
    widths.reserve(arrays.size());
    std::size_t width = 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::deque<Row>& rows = *arrays[f];
        const std::size_t first = firstRows != nullptr ? (*firstRows)[f] : 0;
        widths.push_back(first < rows.size() ? rows[first]->size() : 0);
        width += widths.back();
    }
    return width;
}

// Puts row i's cells (FillRow, row_filling.h): each array's row i, counted from its first row when
// ascending and from its last otherwise, cut to the array's width or completed with empty cells; empty
// cells past the array's end.
template <typename Put>
inline void PutSideBySideCells(Put& put, const std::vector<RowTable>& arrays,
                               const std::vector<std::size_t>* firstRows,
                               const std::vector<std::size_t>& widths, std::size_t i, bool ascending) {
    const Variant empty;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::deque<Row>& rows = *arrays[f];
        const std::size_t first = firstRows != nullptr ? (*firstRows)[f] : 0;
        std::size_t copied = 0;
        if (i < rows.size() - first) {
            const std::vector<Variant>& source = *rows[ascending ? first + i : rows.size() - 1 - i];
            copied = std::min(widths[f], source.size());
            for (std::size_t c = 0; c < copied; ++c) {
                put(source[c]);
            }
        }
        for (std::size_t c = copied; c < widths[f]; ++c) {
            put(empty);
        }
    }
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_SIDE_BY_SIDE_ROW_H
