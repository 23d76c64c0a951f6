// The data rows of a merge by date: from the newest date to the oldest, under the row limit, on the
// calling thread or, for a large merge, cut into date ranges built on threads (chunked_merge.h).
//
//   CSpareRows spares(destination);   // the previous rows, refilled where nobody else holds them
//   std::vector<unsigned> columnCounts;
//   MergeByDate(settings, arrays, firstRows, spares, destination, columnCounts);
#ifndef QUIL_HISTORY_MERGE_BY_DATE_H
#define QUIL_HISTORY_MERGE_BY_DATE_H

#include <cstddef>
#include <deque>
#include <vector>

#include "date_walk.h"
#include "quil/table.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {

// Pushes the rows of the arrays merged by date into dest, which is empty (the previous rows are in spares),
// on its front when ascending, so that it reads oldest first, and fills columnCounts from the first row
// produced. Each array's rows from firstRows[f] on are merged; the rows above are header rows left in
// place. Rows come from spares where it has them. A date cell that is not a date stops the merge with the
// rows produced so far; an exception leaves in dest the rows pushed before it.
void MergeByDate(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                 const std::vector<std::size_t>& firstRows, CSpareRows& spares, std::deque<Row>& dest,
                 std::vector<unsigned>& columnCounts);

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_MERGE_BY_DATE_H
