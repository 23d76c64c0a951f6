/*
 * Joins arrays by row position, not by date: the widths measured from the first rows fix each
 * array's columns, and the append step fits its cells to them.
 */
#include "side_by_side_row.h"

#include <algorithm>

namespace QUIL::DataProvider::Instrument {

std::size_t SideBySideWidths(const std::vector<RowTable>& arrays, std::vector<std::size_t>& widths) {
    widths.clear();
    widths.reserve(arrays.size());
    std::size_t width = 0;
    for (const RowTable& rows : arrays) {
        widths.push_back(rows->empty() ? 0 : rows->front()->size());
        width += widths.back();
    }
    return width;
}

void AppendSideBySideCells(const std::vector<RowTable>& arrays, const std::vector<std::size_t>& widths,
                           std::size_t i, bool ascending, std::vector<Variant>& cells) {
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::deque<Row>& rows = *arrays[f];
        std::size_t copied = 0;
        if (i < rows.size()) {
            // Descending, i = 1 of 5 rows reads index 3.
            const std::vector<Variant>& source = *rows[ascending ? i : rows.size() - 1 - i];
            copied = std::min(widths[f], source.size());
            for (std::size_t c = 0; c < copied; ++c) {
                cells.push_back(source[c]);
            }
        }
        // With width 3, a row of 2 cells gets one empty cell and an exhausted array three, so
        // later arrays keep their columns.
        for (std::size_t c = copied; c < widths[f]; ++c) {
            cells.emplace_back();
        }
    }
}

}  // namespace QUIL::DataProvider::Instrument
