// The record behind the incremental refresh: what the merger's own operations changed in its arrays since
// its last merge, and how that merge left the arrays and the destination.
//
// A merge records the state it leaves; each live operation then notes what it did to its array. The next
// merge first checks, in O(number of arrays), that the arrays and the destination are still as the record
// says (a change made behind the merger's back shows there as an unexpected size or first or last row)
// before it trusts the record.
//
//   RecordMergedState(log, registry, dest, headerRows, dateColumn);   // after a merge
//   LogRowsAppended(log, id, *rows, rowLimit);                           // after AddRow
//   if (MatchesRefreshLog(log, registry, *dest)) { /* log.arrays says what changed */ }
#ifndef QUIL_HISTORY_REFRESH_LOG_H
#define QUIL_HISTORY_REFRESH_LOG_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "quil/lumvar_element_merger.h"

namespace QUIL::DataProvider::Instrument {

using CRefreshRegistry = std::map<std::uint32_t, std::shared_ptr<CDataArray>>;

// Forgets everything, so that the next merge is a full one; lets go of the destination rows held.
void ForgetRefreshLog(Detail::CRefreshLog& log);

// Records the state a merge left: every data array and the destination, whose first headerRows rows are
// the header rows. Records nothing (the next merge is a full one) when an error array is registered, when
// a table is registered twice or is the destination itself.
void RecordMergedState(Detail::CRefreshLog& log, const CRefreshRegistry& registry, const RowTable& dest,
                       std::size_t headerRows, int dateColumn);

// True when the registry, every array and the destination are as the record expects, and no other merger
// sharing the destination merged with the incremental refresh on since (each such merge counts itself in
// log.destinationMerges before it changes anything).
bool MatchesRefreshLog(const Detail::CRefreshLog& log, const CRefreshRegistry& registry,
                       const std::deque<Row>& dest);

// Notes that AddRow appended rows to the array of id (gap filling included), made room by taking rows
// off its front, or refused the point: rows is the array afterwards.
void LogRowsAppended(Detail::CRefreshLog& log, int id, const std::deque<Row>& rows, int rowLimit);
// Notes that UpdateLastRow replaced the newest row of the array of id: rows is the array afterwards.
void LogLastRowReplaced(Detail::CRefreshLog& log, int id, const std::deque<Row>& rows);

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_REFRESH_LOG_H
