// A merge by date cut into date ranges, each range built on a thread of its own, joined into the same
// rows, in the same order, that one walk from the newest date to the oldest produces.
//
// Each range starts where the walk stands once every date above the range is consumed (found by binary
// search on the arrays' dates) and ends where the next range starts. A fill across a range's upper or
// lower end reads the rows just outside it, as the walk does. Where a range's walk does not end exactly
// where the next one starts (dates out of order), the rest of the merge is walked on the calling thread
// from where that range ended; where a range stops the merge (a date cell that is not a date) or throws,
// the ranges after it are dropped. With a row limit, the ranges first count their rows, so that only the
// rows kept are built.
//
//   if (!MergeInChunks(settings, arrays, top, threads, spares, dest, columnCounts)) {
//       /* too few dates to cut, or dates out of order under a limit that keeps the first rows:
//          nothing was done, merge on this thread */
//   }
#ifndef QUIL_HISTORY_CHUNKED_MERGE_H
#define QUIL_HISTORY_CHUNKED_MERGE_H

#include <deque>
#include <vector>

#include "date_walk.h"
#include "quil/table.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {

// Does what the merge by date (merge_by_date.h) does from the cursors top on at most threads threads (the
// calling thread one of them), all joined before it returns or throws; dest is empty, its rows taken by
// spares, and columnCounts holds its first element already. An exception leaves in dest the rows the walk on
// one thread would have pushed before it. False, having changed nothing, when the merge is not cut: the
// caller merges on its own thread.
bool MergeInChunks(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                   const std::vector<CDateWalk::Cursor>& top, unsigned threads, CSpareRows& spares,
                   std::deque<Row>& dest, std::vector<unsigned>& columnCounts);

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_CHUNKED_MERGE_H
