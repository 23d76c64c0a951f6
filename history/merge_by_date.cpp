// The merge by date on the calling thread, and the choice of threads.
#include "merge_by_date.h"

#include <algorithm>

#include "chunked_merge.h"
#include "merge_threads.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Cursor = CRowBuilder::Cursor;

// With keepFirstRows only the oldest rowLimit rows stay, so the rows produced first (the newest) would be
// built only to be removed. Counts the rows the loop would produce, then moves the cursors past the surplus
// without building it; the column counts still come from the first of them. Returns the number passed over.
std::size_t PassOverTrimmedRows(CRowBuilder& builder, const std::vector<RowTable>& arrays,
                                std::vector<Cursor>& cursors, std::size_t rowLimit,
                                std::vector<unsigned>& columnCounts) {
    std::vector<Cursor> probe = cursors;
    std::size_t total = 0;
    while (!CRowBuilder::IsFinished(arrays, probe)) {
        const HRESULT passed = builder.Skip(arrays, probe, nullptr);
        if (passed == E_FAIL) {
            break;
        }
        total += passed == S_OK ? 1 : 0;
    }
    const std::size_t surplus = total > rowLimit ? total - rowLimit : 0;
    std::size_t passed = 0;
    while (passed < surplus) {
        const HRESULT skipped = builder.Skip(arrays, cursors, passed == 0 ? &columnCounts : nullptr);
        if (skipped == E_FAIL) {
            break;
        }
        passed += skipped == S_OK ? 1 : 0;
    }
    return passed;
}

// Rows from the newest date to the oldest, pushed so that ascending gives oldest first.
void MergeOnThisThread(const CByDateSettings& settings, const std::vector<RowTable>& arrays,
                       CSpareRows& spares, std::deque<Row>& dest, std::vector<unsigned>& columnCounts) {
    CRowBuilder builder = settings.MakeBuilder();
    builder.ReuseRowsFrom(&spares);
    std::vector<Cursor> cursors = CRowBuilder::CursorsAtLastRows(arrays);
    const bool limitKeepsFirst = settings.rowLimit != 0 && settings.keepFirstRows;
    std::size_t produced =
        limitKeepsFirst ? PassOverTrimmedRows(builder, arrays, cursors, settings.rowLimit, columnCounts) : 0;
    while (!CRowBuilder::IsFinished(arrays, cursors)) {
        Row row;
        const HRESULT built = builder.Build(arrays, cursors, row, produced == 0 ? &columnCounts : nullptr);
        if (built == E_FAIL) {
            break;
        }
        if (built != S_OK) {
            continue;  // points consumed without a row
        }
        if (settings.ascending) {
            dest.push_front(std::move(row));
        } else {
            dest.push_back(std::move(row));
        }
        ++produced;
        if (settings.rowLimit != 0 && !settings.keepFirstRows && produced == settings.rowLimit) {
            break;
        }
    }
    // Keeping the first rows needs no trim here: the newest rows it would remove were passed over unbuilt.
}

// About how many cells the merge reads: the newest rows of a limit reach about as far down each array.
std::size_t CellsRead(const CByDateSettings& settings, const std::vector<RowTable>& arrays) {
    const bool limited = settings.rowLimit != 0 && !settings.keepFirstRows;
    std::size_t cells = 0;
    for (const RowTable& rows : arrays) {
        const std::size_t points = limited ? std::min(rows->size(), settings.rowLimit) : rows->size();
        cells += points * (rows->empty() ? 0 : rows->back()->size());
    }
    return cells;
}

}  // namespace

CRowBuilder CByDateSettings::MakeBuilder() const {
    CRowBuilder builder(typeNull, dateColumn, noDateColumn);
    builder.JumpToCommonDates(true);
    builder.FillBy(fills);
    return builder;
}

void MergeByDate(const CByDateSettings& settings, const std::vector<RowTable>& arrays, CSpareRows& spares,
                 std::deque<Row>& dest, std::vector<unsigned>& columnCounts) {
    columnCounts.push_back(settings.noDateColumn ? 0 : 1);
    const unsigned threads = MergeThreadsFor(CellsRead(settings, arrays));
    if (threads > 1 && settings.fills == nullptr &&
        MergeInChunks(settings, arrays, threads, spares, dest, columnCounts)) {
        return;
    }
    MergeOnThisThread(settings, arrays, spares, dest, columnCounts);
}

}  // namespace QUIL::DataProvider::Instrument
