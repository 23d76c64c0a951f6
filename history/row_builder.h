// CRowBuilder: lays out the rows of a merge by date, one date at a time from the newest to the oldest.
//
// One builder serves a whole merge: it reads the merger's settings and makes the filler cell once.
//
//   CRowBuilder builder(merger);
//   std::vector<CRowBuilder::Cursor> cursors = CRowBuilder::CursorsAtLastRows(arrays);
//   while (!CRowBuilder::IsFinished(arrays, cursors)) {
//       Row row;
//       if (builder.Build(arrays, cursors, row, nullptr) == E_FAIL) break;
//   }
#ifndef QUIL_HISTORY_ROW_BUILDER_H
#define QUIL_HISTORY_ROW_BUILDER_H

#include <cstddef>
#include <vector>

#include "quil/lumvar_element_merger.h"
#include "quil/table.h"
#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {

class CRowBuilder {
public:
    using Cursor = CLumvarElementMerger::cursor;

    explicit CRowBuilder(const CLumvarElementMerger& merger);

    // One cursor per array, at its last (newest) row.
    static std::vector<Cursor> CursorsAtLastRows(const std::vector<RowTable>& arrays);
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

private:
    // What one array puts into the row being built: width cells laid out like its row `cells` (the
    // filler in every value position when null); atDate when the array has a point at the row's date.
    struct Part {
        const std::vector<Variant>* cells;
        std::size_t width;
        bool atDate;
    };

    HRESULT Advance(const std::vector<RowTable>& arrays, std::vector<Cursor>& cursors, Row* newRow,
                    std::vector<unsigned>* columnCounts);
    HRESULT ChooseDate(const std::vector<RowTable>& arrays, const std::vector<Cursor>& cursors, DATE& date,
                       bool& allEqual) const;
    Part PartOf(const std::deque<Row>& rows, Cursor cursor, DATE date) const;
    std::size_t CellCount(const Part& part, bool withDate) const;
    void AppendPart(const Part& part, bool withDate, DATE date, std::vector<Variant>& cells) const;
    void AppendRange(const Part& part, std::size_t from, std::size_t to, std::vector<Variant>& cells) const;
    DATE CurrentDate(const std::deque<Row>& rows, Cursor cursor) const;

    Tools::TypeNull m_typeNull;
    std::size_t m_dateColumn;  // a negative setting is past every row's end
    bool m_bNoDateColumn;
    Variant m_filler;
    std::vector<Part> m_parts;  // the parts of the row being built, kept to reuse their storage
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_ROW_BUILDER_H
