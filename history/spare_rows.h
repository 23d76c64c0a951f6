// CSpareRows: the rows of a destination about to be rebuilt, handed out again to the rebuild.
//
// A merge rebuilds its destination in place. The rows of the previous destination that only the
// destination holds (use count 1: nobody else can see them) are emptied and refilled instead of being
// freed and allocated again, which keeps their cell buffers. Rows that anyone else holds (the header rows,
// a row a caller kept) are never handed out: the pool only lets go of them.
//
//   CSpareRows spares(*destination);     // takes the rows; destination is left empty
//   Row row = spares.Take(width);        // a spare row with its old cells, or a new one, for width cells
//   part.Place(row);                     // a part of the pool puts a built row where its rows lay
#ifndef QUIL_HISTORY_SPARE_ROWS_H
#define QUIL_HISTORY_SPARE_ROWS_H

#include <cassert>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "quil/table.h"

namespace QUIL::DataProvider::Instrument {

class CSpareRows {
public:
    // Takes every row of table, which is left empty.
    explicit CSpareRows(std::deque<Row>& table);
    CSpareRows() = default;

    // A pool that hands out the next count rows of this one (fewer when it has fewer left), which this
    // pool no longer hands out. The rows stay in this pool's table, so this pool must outlive the part;
    // parts hand out distinct rows, so each part of a merge built on its own thread takes rows from a part
    // of its own.
    CSpareRows Split(std::size_t count);
    // The rows not yet handed out or let go.
    std::size_t Left() const { return m_end - m_next; }
    // The row the pool hands out after skipping skip rows, as it stands (null where it was let go).
    const Row& Ahead(std::size_t skip) const {
        assert(skip < Left());
        return Rows()[m_next + skip];
    }

    // Puts row into the slot of the next row the part handed out, in the order it hands them out (so a
    // part whose rows are built one for each row it took back puts them where they were), unless every
    // slot has one, that slot was not handed out yet, or the part ever declined one: false then, and row
    // is left as it is, for the caller to keep elsewhere, after the rows placed.
    bool Place(Row& row);
    // The slot in the table of the k-th row handed out.
    std::size_t SlotOf(std::size_t k) const { return m_bFromBack ? m_first + m_slots - 1 - k : m_first + k; }
    // The rows placed, and whether every slot of the part has one.
    std::size_t Placed() const { return m_placed; }
    bool AllPlaced() const { return m_placed == m_slots; }
    // Moves the rows placed out of their slots to the front of rows, in the order they were placed.
    void MovePlacedInto(std::vector<Row>& rows);
    // The slots of the table the pool's rows are in, its parts' included.
    std::size_t TableSize() const { return Rows().size(); }

    // Hands the pool's table to table, which must be empty, its slots as they stand: empty where a row
    // was handed out or let go, a row where one was placed, the rows not handed out in the others. The pool
    // and its parts hand out nothing after. A destination rebuilt from the pool's rows takes the table's
    // storage instead of allocating its own, and puts a row into each slot it keeps. Only a pool that took a
    // table, not a part, gives it.
    void GiveTableTo(std::deque<Row>& table);

    // Makes the pool hand its rows out from the last one back: a merge that builds a table oldest first,
    // from its newest row, then takes the row that held the same date in the last merge. Such a pool is
    // not split after.
    void HandOutFromBack() { m_bFromBack = true; }

    // A row that only the pool held, its cells as they were (FillRow, row_filling.h, writes over them),
    // or a new one with room for width cells and none when no such row is left.
    Row Take(std::size_t width) {
        if (m_next == m_end) {
            return NewRow(width);
        }
        Row& next = Rows()[m_bFromBack ? m_end - 1 : m_next];
        if (next.use_count() != 1) {
            return TakeSpare(width);  // lets go of the shared rows on the way
        }
        if (m_bFromBack) {
            --m_end;
        } else {
            ++m_next;
        }
        return std::move(next);
    }
    // A new row with room for width cells.
    static Row NewRow(std::size_t width);

private:
    Row TakeSpare(std::size_t width);
    std::deque<Row>& Rows() { return m_source != nullptr ? *m_source : m_rows; }
    const std::deque<Row>& Rows() const { return m_source != nullptr ? *m_source : m_rows; }

    std::deque<Row> m_rows;               // the pool's own rows; a part's are in m_source
    std::deque<Row>* m_source = nullptr;  // the table of the pool a part was split from
    std::size_t m_next = 0;               // the rows before it were handed out or let go
    std::size_t m_end = 0;                // the rows from it on belong to another pool, or were handed out
    bool m_bFromBack = false;             // the pool hands out m_end - 1 next, not m_next
    std::size_t m_first = 0;              // the pool's slots: [m_first, m_first + m_slots) of the table
    std::size_t m_slots = 0;
    std::size_t m_placed = 0;  // rows put into the first of them (Place)
    bool m_bDeclined = false;  // Place declined a row: it places no more
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_SPARE_ROWS_H
