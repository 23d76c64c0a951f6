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
#include <vector>

#include "quil/lumvar_element_merger.h"

namespace QUIL::DataProvider::Instrument {

namespace Detail {

// What the record knows of one registered data array, as its last merge left it and as the merger's own
// live operations changed it since.
struct CRefreshArray {
    std::uint32_t id = 0;
    const std::deque<Row>* table = nullptr;
    std::size_t size = 0;                       // rows after the last recorded operation
    std::weak_ptr<std::vector<Variant>> front;  // the first and last rows then
    std::weak_ptr<std::vector<Variant>> back;
    std::size_t kept = 0;       // rows of the last merge still there, at the front
    std::size_t added = 0;      // rows appended since, after them
    std::size_t dropped = 0;    // rows of the last merge taken off the front since
    bool replacedLast = false;  // the last row of the last merge was replaced
    bool explained = true;      // every change since the last merge is known
    std::size_t lastWidth = 0;  // cells of the last row at the last merge
    DATE lastDate = 0;          // its date, when lastIsDate
    bool lastIsDate = false;
    bool isErrorData = false;  // an error array: its cells are placed by position
    std::size_t widest = 0;    // an error array: the cells of its widest row
    // An error array: in increasing order, each index i whose row may hold other cells than row i - 1
    // (row size: the empty cells past its end), so that rows between two of them hold the same cells.
    std::vector<std::size_t> changes;
};

// The whole record: O(number of arrays), plus the two destination rows it holds so that a full merge by a
// merger sharing the destination cannot reuse them unnoticed.
struct CRefreshLog {
    std::vector<CRefreshArray> arrays;  // in id order
    Row firstDataRow;                   // the destination's first row below the header rows, and its last
    Row lastRow;
    // Merges with the incremental refresh on by the mergers sharing the destination (copies share it with
    // the destination), so that a copy's refresh, which may change any row, shows.
    std::shared_ptr<std::uint64_t> destinationMerges = std::make_shared<std::uint64_t>(0);
    std::uint64_t mergesSeen = 0;  // their number after this merger's last merge
    std::size_t destSize = 0;
    std::size_t headerRows = 0;  // header rows on top of the destination
    // The column counts of the last merge's data rows, by which its error columns were placed: every full
    // merge sets them (PutErrorData), and a refresh with error arrays keeps rows only under the same ones.
    std::vector<unsigned> columnCounts;
    bool valid = false;  // the last merge was this merger's and left the record complete
};

}  // namespace Detail

using CRefreshRegistry = std::map<std::uint32_t, std::shared_ptr<CDataArray>>;

// Forgets everything, so that the next merge is a full one; lets go of the destination rows held.
void ForgetRefreshLog(Detail::CRefreshLog& log);

// Records the state a merge left: every array and the destination, whose first headerRows rows are the
// header rows. Records nothing (the next merge is a full one) when a table is registered twice or is the
// destination itself.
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
