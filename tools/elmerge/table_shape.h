// The shape of a table as the writers see it: rows may differ in width, and the widest sets the columns.
//
//   std::vector<CColumn> columns(TableWidth(merged));
#ifndef ELMERGE_TABLE_SHAPE_H
#define ELMERGE_TABLE_SHAPE_H

#include <algorithm>
#include <cstddef>

#include "quil/table.h"

namespace elmerge {

// The widest row of the table, in cells.
inline std::size_t TableWidth(const QUIL::RowTable& table) {
    std::size_t width = 0;
    for (const QUIL::Row& row : *table) {
        width = std::max(width, row->size());
    }
    return width;
}

}  // namespace elmerge

#endif  // ELMERGE_TABLE_SHAPE_H
