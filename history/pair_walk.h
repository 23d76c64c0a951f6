// CPairWalk: the steps of a walk by date over exactly two arrays whose dates are their first cells, in
// one loop that keeps both arrays' current rows at hand, for the merges of two series, whose time the
// row builder's bookkeeping for any number of arrays would otherwise dominate.
//
// It takes the steps the row builder would take (the same rows, cells, cursors and count) for as long as
// both arrays stand at a readable date, or one is consumed and the merge keeps every date; it stops,
// taking nothing further, before any step it does not take (a date cell that is no date, a row without
// cells, an array running out while only common dates are kept) and where the walk would end, for the
// walk to meet it. The series' own fill rules go to the row builder: the pair walk is made without them.
//
//   if (CPairWalk::Applies(settings, arrays)) pair.emplace(settings, arrays);
//   while (pair->Run(cursors, skip, most, produced, sink)) { /* the general step where it stopped */ }
#ifndef QUIL_HISTORY_PAIR_WALK_H
#define QUIL_HISTORY_PAIR_WALK_H

#include <cassert>
#include <cmath>
#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

#include "merge_settings.h"
#include "prefetch.h"
#include "quil/table.h"
#include "quil/variant.h"
#include "row_builder.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {

class CPairWalk {
public:
    using Cursor = CRowBuilder::Cursor;

    // True for two arrays with the date in column 0 and no series fill settings.
    static bool Applies(const CMergeSettings& settings, const std::vector<RowTable>& arrays);

    CPairWalk(const CMergeSettings& settings, const std::vector<RowTable>& arrays);

    void ReuseRowsFrom(CSpareRows* spares) { m_spares = spares; }
    // The walk stops where both current dates are at or below floor (a consumed array aside).
    void StopAtOrBelow(DATE floor) {
        m_bHasFloor = true;
        m_floor = floor;
    }
    // The walk asks for the rows below ahead of reading them (prefetch.h).
    void PrefetchRows() { m_bPrefetch = true; }

    // Takes steps from cursors as the walk would (the first skip rows produced passed over unbuilt, the
    // rest built and handed to sink, produced counting them) until it meets what it does not take or
    // produced reaches most. True when it took a step. Exceptions of the row's allocation, its cells'
    // copies and sink pass out, with cursors and produced where the walk would leave them.
    template <typename Sink>
    bool Run(std::vector<Cursor>& cursors, std::size_t skip, std::size_t most, std::size_t& produced,
             Sink&& sink) {
        assert(cursors.size() == 2);
        Lane lanes[2];
        if (!Load(lanes[0], 0, cursors[0]) || !Load(lanes[1], 1, cursors[1])) {
            return false;
        }
        bool stepped = false;
        while (produced != most && !AtEnd(lanes)) {
            const DATE date = lanes[0].date >= lanes[1].date ? lanes[0].date : lanes[1].date;
            // No date read is NaN, so at or above the greater date is at it.
            const bool at0 = lanes[0].cells != nullptr && lanes[0].date >= date;
            const bool at1 = lanes[1].cells != nullptr && lanes[1].date >= date;
            if (m_bCommonOnly && !(at0 && at1)) {
                stepped = true;  // the array at the greater date passes it; no row
                if (!StepDown(lanes[at0 ? 0 : 1], cursors[at0 ? 0 : 1])) {
                    return true;
                }
                continue;
            }
            Row row;
            if (produced >= skip) {
                row = BuildRow(PartOf(lanes[0], at0), PartOf(lanes[1], at1), date,
                               at0 ? lanes[0].cells : nullptr);
            }
            stepped = true;
            // The arrays with a point at the date move on before the row is handed over, as the builder's.
            const bool read0 = !at0 || StepDown(lanes[0], cursors[0]);
            const bool read1 = !at1 || StepDown(lanes[1], cursors[1]);
            if (produced >= skip) {
                sink(std::move(row));
            }
            ++produced;
            if (!read0 || !read1) {
                return true;
            }
        }
        return stepped;
    }

private:
    // One array's current row: its cells and date, or consumed.
    struct Lane {
        const std::deque<Row>* rows = nullptr;
        std::deque<Row>::const_iterator at;  // the current row, unless consumed
        const Variant* cells = nullptr;      // null when consumed
        std::size_t width = 0;               // consumed: the last row's (0 without rows)
        std::size_t first = 0;
        DATE date = 0;  // consumed: below every date, so the other array's is chosen
    };

    // Reads the lane at cursor; false where the walk must take the row builder's step.
    bool Load(Lane& lane, std::size_t f, const Cursor& cursor) const;
    // Reads the current row at lane.at; false when its first cell is no date or it has no cells.
    bool Read(Lane& lane) const {
        const std::vector<Variant>& current = **lane.at;
        lane.cells = current.data();
        lane.width = current.size();
        if (lane.width == 0 || lane.cells[0].vt != VT_DATE || std::isnan(lane.cells[0].date)) {
            return false;
        }
        lane.date = lane.cells[0].date;
        return true;
    }
    // Moves lane and its cursor one row towards the start; false when the next row is one to leave to the
    // row builder (the cursor has moved all the same).
    bool StepDown(Lane& lane, Cursor& cursor) const {
        --cursor.remaining;
        if (cursor.remaining == lane.first) {
            Consume(lane);
            return !m_bCommonOnly;
        }
        --lane.at;
        if (m_bPrefetch && cursor.remaining - lane.first > static_cast<std::size_t>(kObjectsAhead)) {
            PrefetchRowsBelow(lane.at);
        }
        return Read(lane);
    }
    void Consume(Lane& lane) const;
    bool AtEnd(const Lane (&lanes)[2]) const {
        if (lanes[0].cells == nullptr && lanes[1].cells == nullptr) {
            return true;  // both consumed
        }
        return m_bHasFloor && lanes[0].date <= m_floor && lanes[1].date <= m_floor;  // consumed: below
    }

    // What an array puts into the row: the cells after its date cell, or the filler in their place.
    struct Part {
        const Variant* cells;  // null: fillers
        std::size_t width;     // the row's, its date cell included

        std::size_t Values() const { return width > 0 ? width - 1 : 0; }
    };
    // The lane's part of the row at the date, at it or not.
    Part PartOf(const Lane& lane, bool at) const {
        if (at || (lane.cells != nullptr && m_typeNull == Tools::NullPreviousValue)) {
            return Part{lane.cells, lane.width};
        }
        if (lane.cells != nullptr && m_typeNull == Tools::NullNextValue &&
            std::next(lane.at) != lane.rows->end()) {
            const std::vector<Variant>& next = **std::next(lane.at);
            return Part{next.data(), next.size()};
        }
        return Part{nullptr, lane.width};
    }
    // The row of two parts at date, its date cell dateCell when the first array has a point there.
    Row BuildRow(Part first, Part second, DATE date, const Variant* dateCell) const;

    Tools::TypeNull m_typeNull;
    bool m_bCommonOnly;
    bool m_bNoDateColumn;
    Variant m_filler;
    const std::vector<RowTable>& m_arrays;
    CSpareRows* m_spares = nullptr;
    bool m_bHasFloor = false;
    DATE m_floor = 0;
    bool m_bPrefetch = false;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_PAIR_WALK_H
