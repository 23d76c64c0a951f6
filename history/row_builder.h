// CRowBuilder: lays out the rows of a merge by date, one date at a time from the newest to the oldest.
//
// One builder serves a whole merge: it takes the three settings that shape a row and makes the filler
// cell once.
//
//   CRowBuilder builder(QUIL::Tools::NullBlank, /*dateColumn=*/0, /*noDateColumn=*/false);
//   std::vector<CRowBuilder::Cursor> cursors = CRowBuilder::CursorsAtLastRows(arrays);
//   while (!CRowBuilder::IsFinished(arrays, cursors)) {
//       Row row;
//       if (builder.Build(arrays, cursors, row, nullptr) == E_FAIL) break;
//   }
#ifndef QUIL_HISTORY_ROW_BUILDER_H
#define QUIL_HISTORY_ROW_BUILDER_H

#include <cstddef>
#include <vector>

#include "quil/platform.h"
#include "quil/table.h"
#include "quil/variant.h"
#include "series_fills.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {

class CRowBuilder {
public:
    // A reverse position in one array: the rows not yet consumed are those from index `first` (the rows
    // above it are header rows the merge leaves in place) up to before index `remaining`, so the current
    // row is remaining - 1 and the cursor is exhausted at first.
    struct Cursor {
        std::size_t remaining;
        std::size_t first = 0;
    };

    // typeNull chooses the filler and the rule for an array without a point at a row's date; a negative
    // dateColumn lies past the end of every row.
    CRowBuilder(Tools::TypeNull typeNull, int dateColumn, bool noDateColumn);

    // One cursor per array, at its last (newest) row; firstRows, when given, holds the index of each
    // array's first row to merge (0 otherwise).
    static std::vector<Cursor> CursorsAtLastRows(const std::vector<RowTable>& arrays,
                                                 const std::vector<std::size_t>* firstRows = nullptr);
    // True when there are no arrays or every cursor is exhausted.
    static bool IsFinished(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors);

    // Builds the row of the greatest current date into newRow and moves the cursors of the arrays that
    // had a point at it: S_OK. S_FALSE when, keeping only common dates, the current dates differ: the
    // cursors at the greatest one move and no row is made. E_FAIL, changing nothing, when a current date
    // cell is not a date (or is NaN), when every cursor is exhausted, or, keeping only common dates, when
    // one is. columnCounts, when given, receives the number of cells each array added, the date cell
    // counted apart. cursors holds one cursor per array.
    HRESULT Build(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors, Row& newRow,
                  std::vector<unsigned>* columnCounts);
    // Does what Build does, columnCounts included, without making the row.
    HRESULT Skip(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors,
                 std::vector<unsigned>* columnCounts);

    // With NullCommonDatesOnly and more than kStreamedArrays arrays, where the current dates differ, Build
    // and Skip move the cursors straight to the next date that every array holds, passing the points that
    // the one-date steps would pass one call at a time, so a call consumes every point up to the row it
    // builds. Where that way meets a point the steps would treat otherwise (a date cell that cannot be
    // read, an array running out), the builder takes one-date steps up to the next row. With fewer arrays
    // a step compares few dates and costs less than the jump's reading ahead, so the builder steps. Off by
    // default.
    void JumpToCommonDates(bool enabled) { m_bJumpToCommonDates = enabled; }

    // The jump to a common date stops where every current date is at or below floor, when that date is at
    // or below it: the cursors then stand where a walk from the newest date stands once every date above
    // floor is consumed. A walk that ends at a floor (date_walk.h) bounds the builder's jumps by it.
    void JumpNoLowerThan(DATE floor) {
        m_floor = floor;
        m_bHasFloor = true;
    }
    // True when every current date is a date at or below floor (an exhausted array aside, unless only
    // common dates are kept): the next step would choose a date at or below it. Anything Build would
    // refuse or fail on answers false, for Build to meet.
    bool AllAtOrBelow(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors, DATE floor);

    // The row's date: its VT_DATE cell at dateColumn, or NaN when the handle holds no row, the row is too
    // short or the cell is no date.
    static DATE DateOf(const Row& row, std::size_t dateColumn);

    // Rows that Build fills instead of allocating new ones (a merge's previous destination rows that
    // nobody else holds); null, the default, for new rows only. The pool must outlive the builder's use.
    void ReuseRowsFrom(CSpareRows* spares) { m_spares = spares; }
    // The rule, filler and age bound of each array, when the merger has fill settings; null, the default,
    // fills every array by typeNull. The object must outlive the builder's use.
    void FillBy(CSeriesFills* fills) { m_fills = fills; }

private:
    // What one array puts into the row being built: width cells laid out like the row `cells` (the
    // filler in every value position when null); atDate when the array has a point at the row's date.
    struct Part {
        const Variant* cells = nullptr;
        std::size_t width = 0;
        std::size_t split = 0;   // the cells before the date position
        std::size_t resume = 0;  // the first cell after it (split when the part has no date position)
        std::size_t values = 0;  // the cells the part adds, its date cell left out
        bool atDate = false;
    };

    // What the builder knows of one array's current row, read once when its cursor arrives there, so
    // that each row reads one date per array instead of following the row pointers again. A date cell
    // that cannot be read is recorded and reported when the date is chosen, where reading it would fail.
    struct Lane {
        enum class Head : unsigned char { Date, NotADate, TooShort, Exhausted };
        const std::deque<Row>* rows = nullptr;
        std::size_t remaining = 0;           // the cursor this lane was read for
        std::size_t first = 0;               // and its first row
        std::deque<Row>::const_iterator at;  // the current row, when remaining is not first
        const Variant* cells = nullptr;      // the current row's cells; null when exhausted
        std::size_t width = 0;               // their number; exhausted: the last row's (0 without rows)
        DATE date = 0;
        Head head = Head::Exhausted;
        Part part;  // what the array puts into the row being built
    };

    HRESULT Advance(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors, Row* newRow,
                    std::vector<unsigned>* columnCounts);
    enum class Jump { Common, Floor, Unsure };
    // Moves the cursors to the next position where every current date is the same (Common), or, when
    // that date is at or below the floor, to where every current date is at or below it (Floor), reading
    // each point passed once. Unsure, moving nothing, when a passed point's date cell cannot be read or
    // an array would run out on the way.
    Jump JumpToCommonDate(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors);
    // The date of rows[index], the current or a later row of the lane's array, when it can be read as one
    // (a VT_DATE cell that is not NaN).
    bool ReadDate(std::size_t lane, const std::deque<Row>& rows, std::size_t index, DATE& date);
    // Brings the lanes up to the cursors, reading only the arrays whose cursor moved.
    void Follow(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors);
    // Reads the lane's current row afresh: the row at cursor.remaining - 1, or none at cursor.first.
    void Seek(Lane& lane, const std::deque<Row>& rows, const Cursor& cursor) const;
    // Moves the lane one row towards the start of its array, to the cursor's new remaining.
    void StepDown(Lane& lane, std::size_t remaining) const;
    // Reads the current row at lane.at.
    void Read(Lane& lane) const;
    HRESULT ChooseDate(DATE& date, bool& allEqual) const;
    void ChoosePart(std::size_t f, DATE date);
    // The part of an array whose newest unconsumed point is older than date: by its fill rule, the
    // previous or the next point, or none (the filler).
    void FillPart(std::size_t f, Lane& lane, DATE date) const;
    // Writes the chosen parts of every array, and the date cell, into the width cells of a row.
    void FillParts(DATE date, std::size_t width, std::vector<Variant>& cells) const;

    Tools::TypeNull m_typeNull;
    std::size_t m_dateColumn;  // a negative setting is past every row's end
    bool m_bNoDateColumn;
    Variant m_filler;
    std::vector<Lane> m_lanes;  // one per array, in the arrays' order
    CSpareRows* m_spares = nullptr;
    CSeriesFills* m_fills = nullptr;
    bool m_bJumpToCommonDates = false;
    bool m_bHasFloor = false;
    DATE m_floor = 0;
    bool m_bStepping = false;  // a jump failed: one-date steps until the next row is built
    // The processor follows the rows of up to kSelfStreamedArrays arrays through memory on its own. With
    // more, each step down asks for the rows ahead: their handles, their row objects, their cells. With
    // more than kStreamedArrays arrays, common dates are jumped to.
    static constexpr std::size_t kSelfStreamedArrays = 2;
    static constexpr std::size_t kStreamedArrays = 16;
    static constexpr std::ptrdiff_t kHandlesAhead = 16;  // the objects and cells: prefetch.h
    bool m_bManyArrays = false;
    bool m_bPrefetch = false;
    // The dates of the rows at and below top in one array, NaN where a row holds no date, read ahead of
    // JumpToCommonDate.
    struct Ahead {
        std::size_t top = 0;
        std::size_t count = 0;
        std::vector<DATE> dates;
    };
    // The dates are read in runs of kDatesAhead, so that the loads of a run overlap where reading one date
    // at a time between the other arrays' waits on each.
    static constexpr std::size_t kDatesAhead = 64;
    static constexpr std::size_t kHandlesPerLine = 64 / sizeof(Row);  // row handles in a 64-byte cache line
    std::vector<Ahead> m_ahead;                                       // one per array
    // JumpToCommonDate's working cursors and their current dates, kept for their capacity.
    std::vector<Cursor> m_jumped;
    std::vector<DATE> m_jumpedDates;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_ROW_BUILDER_H
