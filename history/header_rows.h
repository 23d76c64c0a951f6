// The header rows a merger takes off the top of its arrays: how many, and their removal.
#ifndef QUIL_HISTORY_HEADER_ROWS_H
#define QUIL_HISTORY_HEADER_ROWS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "quil/table.h"

namespace QUIL {

// The number of header rows at the top of each array; a negative setting counts as none.
inline std::size_t HeaderRowCount(std::int32_t nbHeaderRows) {
    return nbHeaderRows > 0 ? static_cast<std::size_t>(nbHeaderRows) : 0;
}

// Removes count rows from the front of table, or all of them when it holds fewer.
inline void EraseFrontRows(std::deque<Row>& table, std::size_t count) {
    table.erase(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(std::min(count, table.size())));
}

}  // namespace QUIL

#endif  // QUIL_HISTORY_HEADER_ROWS_H
