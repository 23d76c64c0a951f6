// The shape of a table as the writers see it: rows may differ in width, and the widest sets the columns.
//
//   std::vector<CColumn> columns(TableWidth(merged));
#ifndef ELMERGE_TABLE_SHAPE_H
#define ELMERGE_TABLE_SHAPE_H

#include <cstddef>

#include "quil/table.h"

namespace elmerge {

// The widest row of the table, in cells.
inline std::size_t TableWidth(const QUIL::RowTable& table) {
    return QUIL::WidestRow(*table);
}

}  // namespace elmerge

#endif  // ELMERGE_TABLE_SHAPE_H
