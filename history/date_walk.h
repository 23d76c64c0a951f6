// CDateWalk: the walk of a merge by date from the newest date down, the one loop behind the merge on the
// calling thread, each date range of a merge on threads and the incremental refresh.
//
// A walk goes on from given cursors until every array is consumed, a date cell stops the merge, every
// current date is at or below its floor, it has produced as many rows as it may, or (a replay of the last
// merge) it reaches rows taken off an array since. The first rows it produces may be passed over unbuilt.
// Each step is the row builder's; two arrays dated in their first cells take the same steps in a loop of
// their own (pair_walk.h) wherever it applies.
//
//   CDateWalk walk(settings, arrays);
//   std::size_t produced = 0;
//   walk.Run(cursors, /*skip=*/0, CDateWalk::kAll, &columnCounts, produced,
//            [&](Row&& row) { dest.push_back(std::move(row)); });
#ifndef QUIL_HISTORY_DATE_WALK_H
#define QUIL_HISTORY_DATE_WALK_H

#include <cassert>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "merge_settings.h"
#include "pair_walk.h"
#include "quil/table.h"
#include "refresh_log.h"
#include "row_builder.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {

// How a walk ended.
enum class WalkEnd {
    Finished,  // every array consumed
    Failed,    // a current date cell that is not a date: the merge ends with the rows made before it
    Floor,     // every current date at or below the floor: the walk below it goes on from here
    Budget,    // as many rows produced as the walk was given
    Lost,      // a replay of the last merge reached rows taken off an array's front since
};

class CDateWalk {
public:
    using Cursor = CRowBuilder::Cursor;
    static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

    CDateWalk(const CMergeSettings& settings, const std::vector<RowTable>& arrays);

    // Rows the walk fills instead of allocating new ones; the pool must outlive the walk's use.
    void ReuseRowsFrom(CSpareRows* spares);
    // The walk ends where every current date is at or below floor, before choosing such a date.
    void StopAtOrBelow(DATE floor);
    // Two arrays' walk asks for the rows below ahead of reading them. Measured on two series: alone on a
    // thread, the processor's own prefetch keeps up with the walk and asking only costs instructions
    // (5-12% of the merge); walks of a merge's ranges on several threads at once wait on the shared
    // cache, and asking ahead saves them 10-20%. The builder has a rule of its own (by the arrays).
    void PrefetchRows() {
        if (m_pair) {
            m_pair->PrefetchRows();
        }
    }
    // The walk ends where an array that lost rows off its front since the last merge (records, in the
    // order of the arrays) is consumed: the last merge read rows there that are gone. Every step is then
    // the builder's, so that each is checked against the records.
    void StopWhereRowsWereLost(const std::vector<Detail::CRefreshArray>& records) {
        m_lost = &records;
        m_pair.reset();
    }

    // Walks from cursors: the first skip rows produced are passed over unbuilt, the next are built and
    // handed to sink, until most rows are produced (skipped included) or another end is met. It takes no
    // step past the most-th row: a merge that stopped there read no further. produced counts the rows
    // as they come, so it holds after an exception too; columnCounts, when given, receives the column
    // layout of the first row produced. Exceptions of the row builder and of sink pass out.
    template <typename Sink>
    WalkEnd Run(std::vector<Cursor>& cursors, std::size_t skip, std::size_t most,
                std::vector<unsigned>* columnCounts, std::size_t& produced, Sink&& sink) {
        assert(cursors.size() == m_arrays.size());
        produced = 0;
        for (;;) {
            WalkEnd end = WalkEnd::Finished;
            if (Ended(cursors, produced, most, end)) {
                return end;
            }
            std::vector<unsigned>* counts = produced == 0 ? columnCounts : nullptr;
            // Two arrays take the pair walk's steps while they can; the builder takes the step where it
            // stopped (the first row too, when the column layout is asked for).
            if (m_pair && counts == nullptr && m_pair->Run(cursors, skip, most, produced, sink)) {
                continue;
            }
            HRESULT step = S_OK;
            if (produced < skip) {
                step = m_builder.Skip(m_arrays, cursors, counts);
            } else {
                Row row;
                step = m_builder.Build(m_arrays, cursors, row, counts);
                if (step == S_OK) {
                    sink(std::move(row));
                }
            }
            if (step == E_FAIL) {
                return WalkEnd::Failed;
            }
            produced += step == S_OK ? 1 : 0;  // S_FALSE: points consumed without a row
        }
    }

private:
    // Whether the walk ends before its next step, and how (into end).
    bool Ended(const std::vector<Cursor>& cursors, std::size_t produced, std::size_t most, WalkEnd& end);
    bool RanOutOfKeptRows(const std::vector<Cursor>& cursors) const;

    const std::vector<RowTable>& m_arrays;
    CRowBuilder m_builder;
    std::optional<CPairWalk> m_pair;  // for two arrays it applies to
    bool m_bHasFloor = false;
    DATE m_floor = 0;
    const std::vector<Detail::CRefreshArray>* m_lost = nullptr;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_DATE_WALK_H
