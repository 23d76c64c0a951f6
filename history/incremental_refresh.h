// The incremental refresh: only the destination rows that the live changes since the last merge reach are
// built again; the rest of the destination stays as it is.
//
// A merge by date walks the arrays from their newest points down. Let B be the date of the newest point
// that each changed array kept from the last merge (the least of them). Until every array's current point
// is at or before B, the walk consumes only points after B; from then on the old and the new walk meet the
// same rows, so they make the same rows. The refresh builds the new walk's rows down to that point,
// replays the old walk on the rows of the last merge (dates only) to learn how many of the destination's
// rows it replaces, and checks that both walks stopped on the same rows.
//
//   if (!RefreshByDate(arrays, log.arrays, settings, *dest, headerRows)) { /* merge in full */ }
#ifndef QUIL_HISTORY_INCREMENTAL_REFRESH_H
#define QUIL_HISTORY_INCREMENTAL_REFRESH_H

#include <cstddef>
#include <deque>
#include <vector>

#include "date_walk.h"
#include "error_cells.h"
#include "quil/table.h"
#include "refresh_log.h"

namespace QUIL::DataProvider::Instrument {

// Brings dest (headerRows header rows, then the data rows of the last merge) to what a full merge of
// arrays gives, records holding what changed in each array since (in the order of arrays). False, leaving
// dest as it was, when the records cannot explain the change. Exceptions of the row builder pass out with
// dest as it was; one raised while the rows are put in place (memory) leaves it partly updated.
// With errors (error arrays registered, unchanged since), the rows it builds get their error cells and the
// rows it keeps that move change theirs (they are placed by position); it declines where an error array
// reaches past the data rows or the rows are laid out otherwise than at the last merge.
bool RefreshByDate(const std::vector<RowTable>& arrays, const std::vector<Detail::CRefreshArray>& records,
                   const CMergeSettings& settings, std::deque<Row>& dest, std::size_t headerRows,
                   const CErrorCells* errors = nullptr);

// The same for a merge side by side aligned on the arrays' first rows: the rows that changed arrays reach
// and the rows a longer array adds are built again. False, leaving dest as it was, when a row was taken off
// an array's front (every row of it moves) or an array received its first rows. With errors, the rows it
// builds get their error cells, and it declines where an error array reaches past the data rows.
bool RefreshSideBySide(const std::vector<RowTable>& arrays, const std::vector<Detail::CRefreshArray>& records,
                       std::deque<Row>& dest, std::size_t headerRows, const CErrorCells* errors = nullptr);

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_INCREMENTAL_REFRESH_H
