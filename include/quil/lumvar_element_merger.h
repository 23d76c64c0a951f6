// CLumvarElementMerger: merges several time-series arrays into one destination table.
//
// The caller registers each series under an id, merges, and keeps the merger as long as the table it
// serves. Registered tables are shared with the caller and changed in place by the merger.
//
//   using namespace QUIL::DataProvider::Instrument;
//   CLumvarElementMerger merger(QUIL::Tools::NullBlank, /*mergeByDate=*/true, /*dateColumn=*/0,
//                               /*ascending=*/false, /*keepFirstRows=*/false, /*rowLimit=*/0,
//                               /*nbHeaderRows=*/1, /*blankDateTitle=*/false, /*noDateColumn=*/false);
//   merger.AddArray(prices, 1, false);
//   merger.AddArray(volumes, 2, false);
//   QUIL::RowTable shown;
//   if (merger.Merge(shown) == S_OK) { /* shown is the merger's destination table */ }
//
// Not thread-safe: one merger object must not be used from two threads at once.
#ifndef QUIL_LUMVAR_ELEMENT_MERGER_H
#define QUIL_LUMVAR_ELEMENT_MERGER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "quil/export.h"
#include "quil/holiday.h"
#include "quil/platform.h"
#include "quil/table.h"

namespace QUIL {

// Appends to table a row of count cells: a VT_DATE holding date at dateColumn, and in every other
// position i a copy of pattern's cell i when pattern holds a row (std::out_of_range past its end), else
// a copy of fill. A count of 0 or less gives a row without cells; an empty table handle gets nothing.
QUIL_API void pushNewRow(int count, double date, Variant fill, Row pattern, int dateColumn, RowTable& table);

namespace DataProvider {
namespace Instrument {

namespace Detail {

// The merger's private record for its incremental refresh, declared here only because the merger holds it
// by value: what it knows of one registered data array, as its last merge left it and as its own live
// operations changed it since. Not an interface.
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
    bool valid = false;          // the last merge was this merger's and left the record complete
};

}  // namespace Detail

class QUIL_API CLumvarElementMerger {
public:
    // Stores each argument; starts with empty destination and header tables and an empty registry.
    CLumvarElementMerger(Tools::TypeNull typeNull, bool mergeByDate, int dateColumn, bool ascending,
                         bool keepFirstRows, int rowLimit, int nbHeaderRows, bool blankDateTitle,
                         bool noDateColumn);
    // The copy shares the destination and header tables with the source and registers the same arrays.
    CLumvarElementMerger(const CLumvarElementMerger& other);
    CLumvarElementMerger& operator=(const CLumvarElementMerger& other);
    // Empties the destination and header tables, which every other holder sees; registered arrays keep
    // their rows.
    ~CLumvarElementMerger();

    // Registers table (shared, not copied) under id, replacing an array already registered there. A
    // negative id stands for the number of arrays registered now. E_INVALIDARG for an empty handle.
    HRESULT AddArray(RowTable& table, int id, bool isErrorData);
    // Empties table and, unless id is -1, unregisters id first. S_OK at once for a table without rows;
    // S_FALSE when id is not registered; E_POINTER for an empty handle.
    HRESULT CleanTDataArray(RowTable& table, int id);
    // Unregisters every array; the tables keep their rows.
    HRESULT CleanTDataArray();
    // Empties the header table, so that the next merge takes header rows off the arrays again.
    void CleanHeaderArray();
    void CleanDestArray();
    // Rows of the destination less rows of the header table (negative when only headers are kept).
    int GetNbOfDataRows();

    // Rebuilds the destination from the registered arrays: header rows on top, then the data rows
    // (by date or side by side), then the error columns. On S_OK destination shares the merger's
    // destination table, which the next merge rebuilds in place. E_FAIL when no array is registered;
    // the failure of the header extraction otherwise, with destination left as it was.
    HRESULT Merge(RowTable& destination);

    // Incremental refresh: off by default, carried by copies and assignment; IsIncrementalRefresh tells
    // the setting. Turning it on or off forgets what the merger recorded, so that the next merge is a full
    // one; with it off nothing changes.
    //
    // With it on, a merge records how it left the arrays and the destination, AddRow and UpdateLastRow
    // record what they changed, and the next merge changes only the destination rows those changes reach:
    // by date, the rows after the newest point every changed array kept (new newest rows, rows that took a
    // filled cell from an added or replaced point), and the rows the row limit drops or keeps; side by side
    // aligned on the first rows, the rows of the added or replaced points. The result is the table, the
    // result code and the calls (to the caller's rows and destination handle) of a full merge. A changed
    // row is replaced by a new row object, never changed in place; rows that stay keep their objects.
    //
    // The caller promises that the registered arrays change only through this merger (registering and
    // cleaning, AddRow, UpdateLastRow, the header extraction of a merge) and that only merges of this
    // merger or of the mergers sharing its destination change the destination. Each merge first checks,
    // in O(number of arrays), what the record can explain; anything else is merged in full, at the cost of
    // a full merge: the first merge, a registration change, CleanHeaderArray, CleanDestArray, error
    // arrays, side by side aligned on the last rows (a new point moves every row of its array), a negative
    // date column, an array whose size or first or last row is not what the record expects (rows the
    // caller appended or replaced itself), an array that received its first rows or rows of another width,
    // a replaced point on another date, rows taken off the front where they may show (side by side, with
    // only common dates, or with the row limit keeping the first rows), a row limit keeping the first rows
    // once the destination is full, and changes that reach past the rows the destination holds. A refresh
    // costs about the number of arrays times the rows it builds.
    //
    // The record holds the destination's first data row and its last row (their use counts are one higher)
    // and a counter shared with the copies; it takes O(number of arrays) memory. An exception leaves the
    // destination as it was before the merge (or, when memory runs out while the new rows are put in place,
    // partly updated), the arrays as a full merge would, and the next merge a full one.
    void SetIncrementalRefresh(bool enabled);
    bool IsIncrementalRefresh() const;

    // Appends the live point row (shared, not copied) to the array registered under id. With fillGaps,
    // first fills the days since the array's last row by the null rule (skipping the days holidays
    // refuses when useHolidays is set) and keeps the array within the row limit. An array holding exactly
    // the row limit drops its oldest row first, or, keeping the first rows, refuses the point (S_OK).
    // The library never frees calendar: gap filling gets a copy of it. E_INVALIDARG when row holds no row,
    // E_FAIL when id is not registered, E_POINTER when gaps are to be filled with holidays but holidays is
    // null; nothing changes then.
    HRESULT AddRow(Row& row, int id, bool fillGaps, bool useHolidays, BSTR calendar, IVQXHoliday* holidays);
    // Replaces the newest row of the array registered under id by row (appends it to an empty array).
    // E_INVALIDARG when row holds no row, E_FAIL when id is not registered.
    HRESULT UpdateLastRow(Row& row, int id);
    // Fills the whole days after table's last row up to newRow's date (included), one row per day that
    // holidays accepts when useHolidays is set, by the rule type; then, when rowLimit is above 0, keeps the
    // first keepOffset rows and the newest rowLimit rows (with keepFirstRows: the first keepOffset +
    // rowLimit rows). Nothing is filled or trimmed for a gap below one day, a table without rows, or
    // useHolidays without holidays. Only days of the years 100 to 9999 are filled. Takes ownership of
    // calendar and frees it on every way out.
    void TreatNullOnNewPoint(Tools::TypeNull type, RowTable& table, Row& newRow, int dateColumn, int rowLimit,
                             int keepOffset, bool keepFirstRows, bool useHolidays, BSTR calendar,
                             IVQXHoliday* holidays);

private:
    // A reverse position in one array of a merge by date: the rows not yet consumed are those before
    // index `remaining`, so the current row is remaining - 1 and the cursor is exhausted at 0.
    struct cursor {
        std::size_t remaining;
    };

    // Builds the next row of a merge by date into newRow (S_OK); S_FALSE when points were consumed
    // without a row (only dates common to every array are kept); E_FAIL when the merge must stop.
    // columnCounts, given for the first produced row only, receives the column layout.
    HRESULT BuildRow(const std::vector<RowTable>& arrays, std::vector<cursor>& cursors, Row& newRow,
                     std::vector<unsigned>* columnCounts) const;
    // True when there are no arrays or every cursor is exhausted.
    bool IsFinished(const std::vector<RowTable>& arrays, const std::vector<cursor>& cursors) const;

    // When the header table is empty, combines the first m_nbHeaderRows rows of the arrays into it and
    // removes them from the arrays (which are shared with the caller). E_FAIL when an array is too short.
    HRESULT ExtractHeaderArray(const std::vector<RowTable>& arrays);
    // Puts the kept header rows on top of the destination (shared, not copied). Always S_OK.
    HRESULT PutExtractedHeaderArray();

    // Inserts the cells of the error arrays into the destination as extra columns.
    void PutErrorData(bool headerWasEmpty, const std::vector<unsigned>& columnCounts, bool destHasRows,
                      bool noDataArrays);

    // The merge rebuilt from nothing (what Merge does with the incremental refresh off).
    HRESULT MergeInFull(RowTable& destination);
    // The merge with the incremental refresh on: from the record when it explains every change, else in
    // full, recording the merged state either way.
    HRESULT MergeFromRefreshLog(RowTable& destination);
    // AddRow with the incremental refresh on: AddRow's own append, then the record of what it changed. Kept
    // apart so that the setting costs AddRow one test.
    HRESULT AddRecordedRow(Row& row, int id, bool fillGaps, bool useHolidays, BSTR calendar,
                           IVQXHoliday* holidays);

    Tools::TypeNull m_typeNull;
    std::int32_t m_dateColumn;
    std::int32_t m_rowLimit;  // 0 or less: no limit
    std::int32_t m_nbHeaderRows;
    RowTable m_destArray;    // never an empty handle
    RowTable m_headerArray;  // never an empty handle
    std::map<std::uint32_t, std::shared_ptr<CDataArray>> m_tDataArrays;
    bool m_bNoDateColumn;
    bool m_bMergeByDate;
    bool m_bAscending;
    bool m_bKeepFirstRows;
    bool m_bBlankDateTitle;
    bool m_bIncrementalRefresh = false;
    Detail::CRefreshLog m_refreshLog;

    // Test access to the private steps and state.
    friend struct LumvarElementMergerPeer;
};

}  // namespace Instrument
}  // namespace DataProvider
}  // namespace QUIL

#endif  // QUIL_LUMVAR_ELEMENT_MERGER_H
