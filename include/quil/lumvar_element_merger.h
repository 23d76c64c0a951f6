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
// Not thread-safe: one merger object must not be used from two threads at once. A merger and its copies
// share their destination and header tables, and the registered tables are shared with the caller, so a
// merger, its copies and those tables stay on one thread.
//
// Exceptions come from the cells (QUIL::VariantError: a failed copy or string allocation), from the heap
// (std::bad_alloc) and from checked subscripts (std::out_of_range); each operation below says what one
// leaves. The merger stays usable after any of them.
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
// a copy of fill. A count of 0 or less gives a row without cells; an empty table handle gets nothing. An
// exception (a cell copy, an allocation, the pattern too short) leaves table as it was.
QUIL_API void pushNewRow(int count, double date, Variant fill, Row pattern, int dateColumn, RowTable& table);

namespace DataProvider::Instrument {

class CFillSettings;
struct CMergeSettings;

namespace Detail {

struct CRefreshLog;

// Owns the merger's record for its incremental refresh, which the library defines; a copy holds a copy
// of the record. Not an interface.
class CRefreshLogHolder {
public:
    CRefreshLogHolder();
    CRefreshLogHolder(const CRefreshLogHolder& other);
    CRefreshLogHolder& operator=(const CRefreshLogHolder& other);
    ~CRefreshLogHolder();
    CRefreshLog& operator*() const { return *m_log; }

private:
    std::unique_ptr<CRefreshLog> m_log;  // never null
};

}  // namespace Detail

class CLumvarElementMerger {
public:
    // Stores each argument; starts with empty destination and header tables and an empty registry.
    QUIL_API CLumvarElementMerger(Tools::TypeNull typeNull, bool mergeByDate, int dateColumn, bool ascending,
                                  bool keepFirstRows, int rowLimit, int nbHeaderRows, bool blankDateTitle,
                                  bool noDateColumn);
    // The copy shares the destination and header tables with the source and registers the same arrays.
    // An exception (the registry's copy) leaves no copy and the source unchanged.
    QUIL_API CLumvarElementMerger(const CLumvarElementMerger& other);
    // As the copy, into this merger. An exception (the registry's copy) leaves this merger usable with its
    // tables and settings shared with or copied from other but with part of other's registry: assign again.
    QUIL_API CLumvarElementMerger& operator=(const CLumvarElementMerger& other);
    // Empties the destination and header tables, which every other holder sees; registered arrays keep
    // their rows.
    QUIL_API ~CLumvarElementMerger();

    // Registers table (shared, not copied) under id, replacing an array already registered there. A
    // negative id stands for the number of arrays registered now. E_INVALIDARG for an empty handle.
    // Replacing writes a debug line, which is dropped when its text cannot be allocated. Only the new
    // entry's own allocation can throw (std::bad_alloc), which leaves the registry as it was.
    QUIL_API HRESULT AddArray(RowTable& table, int id, bool isErrorData);
    // Empties table and, unless id is -1, unregisters id first. S_OK at once for a table without rows;
    // S_FALSE when id is not registered; E_POINTER for an empty handle. Never throws.
    QUIL_API HRESULT CleanTDataArray(RowTable& table, int id);
    // Unregisters every array; the tables keep their rows. Never throws.
    QUIL_API HRESULT CleanTDataArray();
    // Empties the header table, so that the next merge takes header rows off the arrays again. Never
    // throws.
    QUIL_API void CleanHeaderArray();
    // Empties the destination table. Never throws.
    QUIL_API void CleanDestArray();
    // Rows of the destination less rows of the header table (negative when only headers are kept).
    QUIL_API int GetNbOfDataRows();

    // Rebuilds the destination from the registered arrays: header rows on top, then the data rows
    // (by date or side by side), then the error columns. On S_OK destination shares the merger's
    // destination table, which the next merge rebuilds in place. E_FAIL when no array is registered;
    // the failure of the header extraction otherwise (E_FAIL for an array without a row below its header
    // rows: the header rows completed before it are kept, no array is shortened), with destination left
    // as it was. An exception (a cell copy, an allocation, a row too short for the date column, an error
    // array without its row) leaves the registered arrays, the kept header rows and the error arrays
    // exactly as they were, so the next merge gives the table this one would have given; the destination
    // table keeps the rows pushed so far, and destination is left as it was.
    QUIL_API HRESULT Merge(RowTable& destination);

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
    // cleaning, AddRow, UpdateLastRow, the header extraction of a merge), that only merges of this
    // merger or of the mergers sharing its destination change the destination, and that the calendar of a
    // fill age in business days answers as it did (changing a fill setting makes the next merge a full one).
    // Each merge first checks, in O(number of arrays), what the record can explain; anything else is merged
    // in full, at the cost of a full merge: the first merge, a registration change, CleanHeaderArray,
    // CleanDestArray, error arrays side by side or newest first, changed since, or as long as the data rows
    // (their cells are placed by position), the merge after one that took header rows off error arrays, side
    // by side aligned on the last rows (a new point moves every row of its array), a negative date column, an
    // array whose size or first or last row is not what the record expects (rows the caller appended or
    // replaced itself), an array that received its first rows or rows of another width, a replaced point on
    // another date, rows taken off the front where they may show (side by side, with only common dates, or
    // with the row limit keeping the first rows), a row limit keeping the first rows once the destination is
    // full, changes that reach past the rows the destination holds, and changes that would build a third or
    // more of a large table again (the full merge costs less there). A refresh costs about the number of
    // arrays times the rows it builds.
    //
    // The record holds the destination's first data row and its last row (their use counts are one higher)
    // and a counter shared with the copies; it takes O(number of arrays) memory. An exception leaves the
    // destination as it was before the merge (or, when memory runs out while the new rows are put in place,
    // partly updated), the arrays as a full merge would, and the next merge a full one.
    QUIL_API void SetIncrementalRefresh(bool enabled);
    QUIL_API bool IsIncrementalRefresh() const;

    // Appends the live point row (shared, not copied) to the array registered under id. With fillGaps,
    // first fills the days since the array's last row by the null rule (skipping the days holidays
    // refuses when useHolidays is set) and keeps the array within the row limit. An array holding exactly
    // the row limit drops its oldest row first, or, keeping the first rows, refuses the point (S_OK).
    // The library never frees calendar: gap filling gets a copy of it. E_INVALIDARG when row holds no row,
    // E_FAIL when id is not registered, E_POINTER when gaps are to be filled with holidays but holidays is
    // null; nothing changes then. An exception (a cell copy or allocation while filling, a date column past
    // a row's end, the calendar's own) leaves the rows filled before it in the array (none under a maximum
    // fill age, which a retry would otherwise measure from the last filled row), the new point not added
    // and the array not trimmed: the same call again fills the remaining days and ends as the first would
    // have.
    QUIL_API HRESULT AddRow(Row& row, int id, bool fillGaps, bool useHolidays, BSTR calendar,
                            IVQXHoliday* holidays);
    // Replaces the newest row of the array registered under id by row (appends it to an empty array).
    // E_INVALIDARG when row holds no row, E_FAIL when id is not registered. Only the append to an empty
    // array can throw (std::bad_alloc), leaving it empty.
    QUIL_API HRESULT UpdateLastRow(Row& row, int id);
    // Fills the whole days after table's last row up to newRow's date (included), one row per day that
    // holidays accepts when useHolidays is set, by the rule type; then, when rowLimit is above 0, keeps the
    // first keepOffset rows and the newest rowLimit rows (with keepFirstRows: the first keepOffset +
    // rowLimit rows). Nothing is filled or trimmed for a gap below one day, a table without rows, or
    // useHolidays without holidays. Only days of the years 100 to 9999 are filled. Takes ownership of
    // calendar and frees it on every way out. An exception leaves the rows filled before it in table
    // (none under a maximum fill age), untrimmed.
    QUIL_API void TreatNullOnNewPoint(Tools::TypeNull type, RowTable& table, Row& newRow, int dateColumn,
                                      int rowLimit, int keepOffset, bool keepFirstRows, bool useHolidays,
                                      BSTR calendar, IVQXHoliday* holidays);

    // Fill settings (opt-in, none by default: every series is filled by the merger's rule, without a
    // bound). They govern a merge by date and the gap filling of AddRow and TreatNullOnNewPoint; a merge
    // side by side fills nothing. Copies and assignment carry them; a change made afterwards on one merger
    // leaves the other's settings as they were.
    //
    //   merger.SetSeriesFillRule(1, QUIL::Tools::NullPreviousValue);  // prices: carried forward
    //   merger.SetSeriesFillRule(2, QUIL::Tools::NullBlank);          // volumes: left empty
    //   merger.SetMaxFillAge(3.0, QUIL::Tools::NullNA);               // at most 3 days, else "#N/A"
    //   merger.Merge(shown);

    // Fills the cells of the series registered under id by rule instead of the merger's rule, in every
    // merge by date and in AddRow's gap filling, for whatever array is registered under id now or later
    // (replacing or unregistering the array keeps the setting). Only dates common to every series is a
    // rule of the whole merge, not of one series: with it as the merger's rule no merged row lacks a point,
    // so series rules act in gap filling only. E_INVALIDARG, changing nothing, for a negative id and for
    // NullCommonDatesOnly or a value outside the enumeration. Throws std::bad_alloc when memory runs out;
    // the settings are unchanged then.
    QUIL_API HRESULT SetSeriesFillRule(int id, Tools::TypeNull rule);
    // Lets the series registered under id follow the merger's rule again. S_OK when it had a rule of its
    // own, S_FALSE when not (a negative id included). Throws std::bad_alloc when memory runs out; the
    // settings are unchanged then.
    QUIL_API HRESULT ClearSeriesFillRule(int id);
    // The rule that fills the series registered under id, into rule: S_OK for its own rule, S_FALSE for
    // the merger's (also for a negative id).
    QUIL_API HRESULT GetSeriesFillRule(int id, Tools::TypeNull& rule) const;

    // Bounds the previous-value and next-value rules (the merger's and the series'): a cell is filled from
    // a point at most days away from the row's date (the difference of their day counts; fractions for
    // intraday series, an age within half a millisecond of days counting as days), and gets the marker
    // beyond (NullBlank: empty, NullZero: "0", NullNA: "#N/A", NullNoData: "#N/A ND") when that point is
    // farther, and wherever the rule has no point to take (before a series' first point, and after its
    // last for the next value). In gap filling a filled row further than days from the point it would
    // repeat gets the marker around its date cell. Replaces an earlier bound, in business days included.
    // E_INVALIDARG, changing nothing, when days is negative, NaN or infinite, or beyond is another value.
    // Throws std::bad_alloc when memory runs out; the settings are unchanged then.
    QUIL_API HRESULT SetMaxFillAge(double days, Tools::TypeNull beyond);
    // The same bound counted in business days: the age of a point for a row is the number of days that
    // holidays accepts among the days after the point's day up to the row's day (for the next value: from
    // the row's day up to the day before the point's), whole days only, so a point carries over the
    // holidays that follow it. A day outside the years 100 to 9999 is beyond any age unless it is the
    // point's own day. The merger keeps its own copy of calendar (the caller's string stays the caller's;
    // a null name stays null) and the pointer holidays, which copies of the merger share, until the bound
    // is replaced or cleared on that merger or it is destroyed: the caller keeps the calendar object alive
    // that long. Merge, AddRow and TreatNullOnNewPoint ask holidays, on the calling thread, about the days
    // near the points they carry, at most businessDays + 1 business days away from each, handing it a
    // working copy of the name that it may replace (the library frees whatever the copy holds at the end
    // of the call); an exception from it passes out of the call as a failed cell copy does, leaving the
    // settings as they were. E_INVALIDARG when businessDays is negative or beyond is not one of the four
    // markers, E_POINTER when holidays is null; nothing changes then. Throws VariantError (E_OUTOFMEMORY)
    // when the name cannot be copied, std::bad_alloc when memory runs out; the settings are unchanged then.
    QUIL_API HRESULT SetMaxFillAgeInBusinessDays(int businessDays, Tools::TypeNull beyond, BSTR calendar,
                                                 IVQXHoliday* holidays);
    // Removes the bound: previous and next values are carried however far. Frees the merger's copy of
    // the calendar name unless copies of the merger still hold it. Throws std::bad_alloc when memory runs
    // out while series rules are kept; the settings are unchanged then.
    QUIL_API void ClearMaxFillAge();

private:
    // A reverse position in one array of a merge by date: the rows not yet consumed are those before
    // index `remaining`, so the current row is remaining - 1 and the cursor is exhausted at 0.
    struct cursor {
        std::size_t remaining;
    };

    // Builds the next row of a merge by date into newRow (S_OK); S_FALSE when points were consumed
    // without a row (only dates common to every array are kept); E_FAIL when the merge must stop.
    // columnCounts, given for the first produced row only, receives the column layout.
    QUIL_API HRESULT BuildRow(const std::vector<RowTable>& arrays, std::vector<cursor>& cursors, Row& newRow,
                              std::vector<unsigned>* columnCounts) const;
    // True when there are no arrays or every cursor is exhausted.
    QUIL_API bool IsFinished(const std::vector<RowTable>& arrays, const std::vector<cursor>& cursors) const;

    // When the header table is empty, combines the first m_nbHeaderRows rows of the arrays into it and
    // removes them from the arrays (which are shared with the caller). E_FAIL when an array is too short.
    QUIL_API HRESULT ExtractHeaderArray(const std::vector<RowTable>& arrays);
    // ExtractHeaderArray without the removal: the header table made from the arrays, which keep their rows.
    // A merge takes the header rows off the arrays only once nothing else can fail.
    HRESULT CombineHeaderRows(const std::vector<RowTable>& arrays);
    // Puts the kept header rows on top of the destination (shared, not copied). Always S_OK.
    QUIL_API HRESULT PutExtractedHeaderArray();

    // Inserts the cells of the error arrays into the destination as extra columns. With headerWasEmpty the
    // data arrays still carry their header rows (a merge takes them off last), so an error array that is
    // also registered as a data array is read below the rows those registrations will lose.
    QUIL_API void PutErrorData(bool headerWasEmpty, const std::vector<unsigned>& columnCounts,
                               bool destHasRows, bool noDataArrays);

    // The merge rebuilt from nothing (what Merge does with the incremental refresh off).
    HRESULT MergeInFull(RowTable& destination, const CMergeSettings& settings);
    // The merge with the incremental refresh on: from the record when it explains every change, else in
    // full, recording the merged state either way.
    HRESULT MergeFromRefreshLog(RowTable& destination, const CMergeSettings& settings);
    // AddRow with the incremental refresh on: AddRow's own append, then the record of what it changed. Kept
    // apart so that the setting costs AddRow one test.
    HRESULT AddRecordedRow(Row& row, int id, bool fillGaps, bool useHolidays, BSTR calendar,
                           IVQXHoliday* holidays);
    // AddRow's gap filling before row in rows, the array registered under id. Kept out of AddRow, so that
    // a plain append does not save and restore the registers the filling needs.
    void FillGapsBeforeRow(RowTable& rows, Row& row, int id, bool useHolidays, BSTR calendar,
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
    std::shared_ptr<const CFillSettings> m_fillSettings;  // null: no fill settings
    bool m_bIncrementalRefresh = false;
    Detail::CRefreshLogHolder m_refreshLog;

    // Test access to the private steps and state.
    friend struct LumvarElementMergerPeer;
};

}  // namespace DataProvider::Instrument
}  // namespace QUIL

#endif  // QUIL_LUMVAR_ELEMENT_MERGER_H
