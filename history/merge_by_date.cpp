// The merge by date on the calling thread, and the choice of threads.
#include "merge_by_date.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "chunked_merge.h"
#include "merge_threads.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// About how many cells the merge reads: the newest rows of a limit reach about as far down each array.
std::size_t CellsRead(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                      const std::vector<CDateWalk::Cursor>& top) {
    std::size_t cells = 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::size_t rows = top[f].remaining - top[f].first;
        const std::size_t points = settings.KeepsNewest() ? std::min(rows, settings.rowLimit) : rows;
        cells += points * (rows == 0 ? 0 : arrays[f]->back()->size());
    }
    return cells;
}

// Rows from the newest date to the oldest, pushed so that ascending gives oldest first.
void MergeOnThisThread(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                       std::vector<CDateWalk::Cursor> cursors, CSpareRows& spares, std::deque<Row>& dest,
                       std::vector<unsigned>& columnCounts) {
    CDateWalk walk(settings, arrays);
    if (settings.ascending) {
        spares.HandOutFromBack();  // the rows come newest first
    }
    walk.ReuseRowsFrom(&spares);
    std::size_t produced = 0;
    std::size_t surplus = 0;
    if (settings.KeepsOldest()) {
        // The newest rows beyond the limit would be built only to be removed: count the rows first, then
        // pass over the surplus unbuilt (the column counts still come from the first of them).
        std::vector<CDateWalk::Cursor> probe = cursors;
        walk.Run(probe, CDateWalk::kAll, CDateWalk::kAll, nullptr, produced, [](Row&&) {});
        surplus = produced > settings.rowLimit ? produced - settings.rowLimit : 0;
    }
    const std::size_t most = settings.KeepsNewest() ? settings.rowLimit : CDateWalk::kAll;
    walk.Run(cursors, surplus, most, &columnCounts, produced, [&](Row&& row) {
        if (settings.ascending) {
            dest.push_front(std::move(row));
        } else {
            dest.push_back(std::move(row));
        }
    });
}

}  // namespace

void MergeByDate(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                 const std::vector<std::size_t>& firstRows, CSpareRows& spares, std::deque<Row>& dest,
                 std::vector<unsigned>& columnCounts) {
    columnCounts.push_back(settings.noDateColumn ? 0 : 1);
    std::vector<CDateWalk::Cursor> top = CRowBuilder::CursorsAtLastRows(arrays, &firstRows);
    const unsigned threads = MergeThreadsFor(CellsRead(settings, arrays, top));
    if (threads > 1 && settings.fills == nullptr &&
        MergeInChunks(settings, arrays, top, threads, spares, dest, columnCounts)) {
        return;
    }
    MergeOnThisThread(settings, arrays, std::move(top), spares, dest, columnCounts);
}

}  // namespace QUIL::DataProvider::Instrument
