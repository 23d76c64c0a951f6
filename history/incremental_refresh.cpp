#include "incremental_refresh.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "date_walk.h"
#include "row_builder.h"
#include "row_filling.h"
#include "side_by_side_row.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Cursor = CDateWalk::Cursor;
using Detail::CRefreshArray;

// The date of the row's cell at column when it is one the merge can consume.
bool ReadDate(const Row& row, std::size_t column, DATE& date) {
    date = CRowBuilder::DateOf(row, column);
    return !std::isnan(date);
}

// Rows the row limit lets a live change take off an array's front never reach the destination when the
// array keeps at least the limit's number of rows: the merge makes every row it shows before it could
// consume them all.
bool DropsAreHidden(const CRefreshArray& record, std::size_t size, const CMergeSettings& settings) {
    return record.dropped == 0 ||
           (settings.rowLimit != 0 && !settings.keepFirstRows &&
            settings.typeNull != Tools::NullCommonDatesOnly && size >= settings.rowLimit);
}

// The date B: the newest date that every changed array kept from the last merge. False when the records
// cannot explain a change; changed tells whether any array changed at its newest end.
bool ChooseBoundary(const std::vector<RowTable>& arrays, const std::vector<CRefreshArray>& records,
                    const CMergeSettings& settings, DATE& boundary, bool& changed) {
    boundary = std::numeric_limits<DATE>::infinity();
    changed = false;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const CRefreshArray& record = records[f];
        const std::deque<Row>& rows = *arrays[f];
        if (record.kept + record.added != rows.size() || !DropsAreHidden(record, rows.size(), settings)) {
            return false;
        }
        if (record.added == 0) {
            continue;
        }
        changed = true;
        DATE kept = 0;
        // An array that keeps no row, or whose newest rows are not as wide as before (the merge gives an
        // array's last width to the dates before its first point), changes more than its newest rows.
        if (record.kept == 0 ||
            !ReadDate(rows[record.kept - 1], static_cast<std::size_t>(settings.dateColumn), kept) ||
            rows.back()->size() != record.lastWidth) {
            return false;
        }
        if (record.replacedLast) {
            // The replaced row's walk is replayed on its replacement, which must sit on the same date.
            DATE replacement = 0;
            if (!record.lastIsDate ||
                !ReadDate(rows[record.kept], static_cast<std::size_t>(settings.dateColumn), replacement) ||
                replacement != record.lastDate) {
                return false;
            }
        }
        boundary = std::min(boundary, kept);
    }
    return true;
}

// A refresh builds each new row afresh on the calling thread, where the full merge refills the rows it
// replaces and takes the merge's threads: measured on 10 and 2 series of 10^5 rows, building a third of
// the table again costs about what the full merge does on three threads, and half of it more. Small
// tables take microseconds either way.
constexpr std::size_t kLargeTable = 4096;
bool RebuildsMuch(const std::vector<CRefreshArray>& records, std::size_t oldCount) {
    std::size_t added = 0;  // at least that many rows are built again
    for (const CRefreshArray& record : records) {
        added = std::max(added, record.added);
    }
    return oldCount >= kLargeTable && added * 3 > oldCount + added;
}

// Gives the new rows their error cells and stages those of the kept rows that move (their cells are placed
// by position). In data rows below the header rows, the kept rows [keptFrom, keptFrom + kept) come to
// keptTo on, and the new ones take the other places. False, changing nothing, where the rows kept are laid
// out otherwise than the new ones or where an error array reaches past the data rows (the merge lengthens
// the table with rows of its own).
bool PlaceErrorCells(const CErrorCells& errors, const std::vector<unsigned>& columnCounts, bool ascending,
                     std::vector<Row>& fresh, std::size_t freshFrom, std::size_t kept, std::size_t keptFrom,
                     const std::deque<Row>& dest, std::size_t headerRows, CErrorMoves& moves) {
    const std::size_t newCount = kept + (fresh.size() - freshFrom);
    if (errors.Longest() >= newCount || !errors.SameLayout(columnCounts)) {
        return false;
    }
    // Newest first the new rows come on top, oldest first below the kept ones.
    const std::size_t keptTo = ascending ? 0 : fresh.size() - freshFrom;
    for (std::size_t k = freshFrom; k < fresh.size(); ++k) {
        const std::size_t at = ascending ? kept + (fresh.size() - 1 - k) : k - freshFrom;
        errors.InsertInto(*fresh[k], at, columnCounts);
    }
    errors.StageMoves(dest, headerRows, keptFrom, keptTo, kept, moves);
    return true;
}

// Puts the new data rows in place. In the order of the merge (newest first) the destination's data rows
// become fresh[freshFrom, end) followed by the old rows [oldFrom, oldTo) of that order.
void Splice(std::deque<Row>& dest, std::size_t headerRows, bool ascending, std::vector<Row>& fresh,
            std::size_t freshFrom, std::size_t oldFrom, std::size_t oldTo) {
    const std::size_t oldCount = dest.size() - headerRows;
    const auto data = dest.begin() + static_cast<std::ptrdiff_t>(headerRows);
    const auto freshBegin = std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(freshFrom));
    const auto freshEnd = std::make_move_iterator(fresh.end());
    if (!ascending) {
        dest.erase(data + static_cast<std::ptrdiff_t>(oldTo), dest.end());
        const auto first = dest.begin() + static_cast<std::ptrdiff_t>(headerRows);
        dest.erase(first, first + static_cast<std::ptrdiff_t>(oldFrom));
        dest.insert(dest.begin() + static_cast<std::ptrdiff_t>(headerRows), freshBegin, freshEnd);
        return;
    }
    // Oldest first: the merge's order runs from the back.
    dest.erase(dest.end() - static_cast<std::ptrdiff_t>(oldFrom), dest.end());
    dest.erase(data, data + static_cast<std::ptrdiff_t>(oldCount - oldTo));
    dest.insert(dest.end(), std::make_reverse_iterator(freshEnd), std::make_reverse_iterator(freshBegin));
}

}  // namespace

bool RefreshSideBySide(const std::vector<RowTable>& arrays, const std::vector<CRefreshArray>& records,
                       std::deque<Row>& dest, std::size_t headerRows, const CErrorCells* errors) {
    if (records.size() != arrays.size()) {
        return false;
    }
    // The rows each changed array reaches, and the rows the longest array adds.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::size_t> widths;
    const std::size_t width = SideBySideWidths(arrays, nullptr, widths);
    std::size_t oldRows = 0;
    std::size_t rowCount = 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const CRefreshArray& record = records[f];
        const std::deque<Row>& rows = *arrays[f];
        // A row taken off the front moves the whole array; a new first row may change its width.
        if (record.kept + record.added != rows.size() || record.dropped != 0 ||
            (record.added != 0 && record.kept == 0)) {
            return false;
        }
        if (record.added != 0) {
            spans.emplace_back(record.kept, rows.size());
        }
        oldRows = std::max(oldRows, record.kept + (record.replacedLast ? 1 : 0));
        rowCount = std::max(rowCount, rows.size());
    }
    if (oldRows != dest.size() - headerRows) {
        return false;
    }
    // The merge lays the rows out by the arrays' widths; the rows kept do not move. (A destination an error
    // array lengthened holds more rows than oldRows.)
    std::vector<unsigned> columnCounts{0};
    columnCounts.insert(columnCounts.end(), widths.begin(), widths.end());
    if (errors != nullptr && (errors->Longest() > rowCount || !errors->SameLayout(columnCounts))) {
        return false;
    }
    spans.emplace_back(oldRows, rowCount);
    std::sort(spans.begin(), spans.end());

    std::vector<std::pair<std::size_t, Row>> fresh;
    std::size_t next = 0;  // the rows before it are built or not to be built
    for (const auto& [from, to] : spans) {
        for (std::size_t i = std::max(from, next); i < to; ++i) {
            Row row = CSpareRows::NewRow(width);
            FillRow(*row, width, [&](auto& put) {
                PutSideBySideCells(put, arrays, nullptr, widths, i, /*ascending=*/true);
            });
            if (errors != nullptr) {
                errors->InsertInto(*row, i, columnCounts);
            }
            fresh.emplace_back(i, std::move(row));
        }
        next = std::max(next, to);
    }
    for (auto& [i, row] : fresh) {
        if (i < oldRows) {
            dest[headerRows + i] = std::move(row);
        } else {
            dest.push_back(std::move(row));
        }
    }
    return true;
}

bool RefreshByDate(const std::vector<RowTable>& arrays, const std::vector<CRefreshArray>& records,
                   const CMergeSettings& settings, std::deque<Row>& dest, std::size_t headerRows,
                   const CErrorCells* errors) {
    DATE boundary = 0;
    bool changed = false;
    assert(records.size() == arrays.size() && dest.size() >= headerRows);
    if (records.size() != arrays.size() || !ChooseBoundary(arrays, records, settings, boundary, changed)) {
        return false;
    }
    if (!changed) {
        return true;  // nothing new, at most rows the destination never reached taken off a front
    }
    const std::size_t oldCount = dest.size() - headerRows;
    if (RebuildsMuch(records, oldCount)) {
        return false;
    }
    // An error array that reaches past the data rows lengthened the destination with rows of its own, which
    // no walk made (a replay of them would read past where the last merge stopped).
    if (errors != nullptr && errors->Longest() >= oldCount) {
        return false;
    }
    const std::size_t limit = settings.rowLimit;
    if (limit != 0 && settings.keepFirstRows && oldCount >= limit) {
        return false;  // the oldest rows are shown and the destination holds no hint of how many follow
    }

    // The last merge's walk down to the boundary, on the rows it had (a replaced row stands in for the row
    // it replaced): how many of the destination's newest rows it made.
    std::vector<Cursor> oldCursors;
    oldCursors.reserve(arrays.size());
    for (const CRefreshArray& record : records) {
        oldCursors.push_back(Cursor{record.kept + (record.replacedLast ? 1 : 0)});
    }
    std::size_t oldTop = 0;
    CDateWalk replay(settings, arrays);
    replay.StopAtOrBelow(boundary);
    replay.StopWhereRowsWereLost(records);
    const WalkEnd oldStop = replay.Run(oldCursors, CDateWalk::kAll, oldCount, nullptr, oldTop, [](Row&&) {});

    // The new walk's rows down to the boundary.
    std::vector<Cursor> cursors = CRowBuilder::CursorsAtLastRows(arrays);
    std::vector<Row> fresh;
    std::size_t made = 0;
    const std::size_t most = settings.KeepsNewest() ? limit : CDateWalk::kAll;
    CDateWalk walk(settings, arrays);
    walk.StopAtOrBelow(boundary);
    std::vector<unsigned> columnCounts{settings.noDateColumn ? 0u : 1u};
    const WalkEnd stop = walk.Run(cursors, 0, most, errors != nullptr ? &columnCounts : nullptr, made,
                                  [&fresh](Row&& row) { fresh.push_back(std::move(row)); });

    // The old rows after the replaced ones that follow the new rows: none unless the new walk reached the
    // boundary, where both walks must stand on the same kept rows.
    std::size_t take = 0;
    if (stop == WalkEnd::Floor) {
        if (oldStop != WalkEnd::Floor) {
            return false;
        }
        for (std::size_t f = 0; f < arrays.size(); ++f) {
            const CRefreshArray& record = records[f];
            if (cursors[f].remaining != oldCursors[f].remaining ||
                (record.added != 0 && cursors[f].remaining > record.kept)) {
                return false;
            }
        }
        const std::size_t following = oldCount - oldTop;
        take = following;
        if (limit != 0 && !settings.keepFirstRows && following > limit - fresh.size()) {
            take = limit - fresh.size();
        } else if (limit != 0 && !settings.keepFirstRows && oldCount == limit &&
                   following < limit - fresh.size()) {
            return false;  // the last merge stopped at the limit: the rows after it are not at hand
        }
    }
    // Keeping the first rows, the newest of the walk beyond the limit go.
    const std::size_t total = fresh.size() + take;
    const std::size_t surplus = limit != 0 && settings.keepFirstRows && total > limit ? total - limit : 0;
    const std::size_t freshFrom = std::min(surplus, fresh.size());
    const std::size_t oldFrom = stop == WalkEnd::Floor ? oldTop + (surplus - freshFrom) : oldCount;
    const std::size_t oldTo = stop == WalkEnd::Floor ? oldTop + take : oldCount;
    assert(freshFrom <= fresh.size() && oldFrom <= oldTo && oldTo <= oldCount);
    CErrorMoves moves;
    if (errors != nullptr) {
        // The kept rows in the order of the destination: oldest first, the merge's order runs from the back.
        const std::size_t keptFrom = settings.ascending ? oldCount - oldTo : oldFrom;
        if (!PlaceErrorCells(*errors, columnCounts, settings.ascending, fresh, freshFrom, oldTo - oldFrom,
                             keptFrom, dest, headerRows, moves)) {
            return false;
        }
    }
    Splice(dest, headerRows, settings.ascending, fresh, freshFrom, oldFrom, oldTo);
    moves.Apply(dest, headerRows);
    return true;
}

}  // namespace QUIL::DataProvider::Instrument
