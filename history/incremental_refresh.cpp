#include "incremental_refresh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "row_builder.h"
#include "side_by_side_row.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Cursor = CRowBuilder::Cursor;
using Detail::CRefreshArray;

// How a walk of the merge ended; Lost: a replay of the last merge reached rows taken off an array since.
enum class Stop { Boundary, Finished, Failed, Limit, Lost };

// The date of the row's cell at column when it is one the merge can consume.
bool ReadDate(const Row& row, std::size_t column, DATE& date) {
    date = CRowBuilder::DateOf(row, column);
    return !std::isnan(date);
}

// The walk of a merge by date from given cursors, stopped where every array's current point is at or before
// a boundary date.
class CWalk {
public:
    CWalk(const std::vector<RowTable>& arrays, const CRefreshSettings& settings, DATE boundary)
        : m_arrays(arrays),
          m_settings(settings),
          m_boundary(boundary),
          m_builder(settings.typeNull, static_cast<int>(settings.dateColumn), settings.noDateColumn) {}

    // Walks until the boundary, the end, a failure, or `most` rows made; each row goes to rows when given
    // (only counted otherwise). Returns how the walk ended. It takes no step past the `most`th row: a merge
    // that stopped there read no further, and a row beyond may be one the merge would fail on. A replay of
    // the last merge passes its records, and stops where an array that lost front rows since runs out.
    Stop Run(std::vector<Cursor>& cursors, std::size_t most, std::vector<Row>* rows, std::size_t& made,
             const std::vector<CRefreshArray>* replayed = nullptr) {
        made = 0;
        for (;;) {
            if (replayed != nullptr && RanOutOfKeptRows(cursors, *replayed)) {
                return Stop::Lost;
            }
            if (CRowBuilder::IsFinished(m_arrays, cursors)) {
                return Stop::Finished;
            }
            if (AtBoundary(cursors)) {
                return Stop::Boundary;
            }
            if (made == most) {
                return Stop::Limit;
            }
            Row row;
            const HRESULT step = rows != nullptr ? m_builder.Build(m_arrays, cursors, row, nullptr)
                                                 : m_builder.Skip(m_arrays, cursors, nullptr);
            if (step == E_FAIL) {
                return Stop::Failed;
            }
            if (step != S_OK) {
                continue;  // points consumed without a row
            }
            if (rows != nullptr) {
                rows->push_back(std::move(row));
            }
            ++made;
        }
    }

private:
    static bool RanOutOfKeptRows(const std::vector<Cursor>& cursors,
                                 const std::vector<CRefreshArray>& records) {
        for (std::size_t f = 0; f < cursors.size(); ++f) {
            if (records[f].dropped != 0 && cursors[f].remaining == 0) {
                return true;
            }
        }
        return false;
    }

    // Every current point is a date at or before the boundary. Anything the builder would refuse or fail
    // on is left for it to meet.
    bool AtBoundary(const std::vector<Cursor>& cursors) const {
        for (std::size_t f = 0; f < m_arrays.size(); ++f) {
            if (cursors[f].remaining == 0) {
                if (m_settings.typeNull == Tools::NullCommonDatesOnly) {
                    return false;
                }
                continue;
            }
            DATE date = 0;
            if (!ReadDate((*m_arrays[f])[cursors[f].remaining - 1], m_settings.dateColumn, date) ||
                date > m_boundary) {
                return false;
            }
        }
        return true;
    }

    const std::vector<RowTable>& m_arrays;
    const CRefreshSettings& m_settings;
    DATE m_boundary;
    CRowBuilder m_builder;
};

// Rows the row limit lets a live change take off an array's front never reach the destination when the
// array keeps at least the limit's number of rows: the merge makes every row it shows before it could
// consume them all.
bool DropsAreHidden(const CRefreshArray& record, std::size_t size, const CRefreshSettings& settings) {
    return record.dropped == 0 ||
           (settings.rowLimit != 0 && !settings.keepFirstRows &&
            settings.typeNull != Tools::NullCommonDatesOnly && size >= settings.rowLimit);
}

// The date B: the newest date that every changed array kept from the last merge. False when the records
// cannot explain a change; changed tells whether any array changed at its newest end.
bool ChooseBoundary(const std::vector<RowTable>& arrays, const std::vector<CRefreshArray>& records,
                    const CRefreshSettings& settings, DATE& boundary, bool& changed) {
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
        if (record.kept == 0 || !ReadDate(rows[record.kept - 1], settings.dateColumn, kept) ||
            rows.back()->size() != record.lastWidth) {
            return false;
        }
        if (record.replacedLast) {
            // The replaced row's walk is replayed on its replacement, which must sit on the same date.
            DATE replacement = 0;
            if (!record.lastIsDate || !ReadDate(rows[record.kept], settings.dateColumn, replacement) ||
                replacement != record.lastDate) {
                return false;
            }
        }
        boundary = std::min(boundary, kept);
    }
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
                       std::deque<Row>& dest, std::size_t headerRows) {
    if (records.size() != arrays.size()) {
        return false;
    }
    // The rows each changed array reaches, and the rows the longest array adds.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::size_t> widths;
    const std::size_t width = SideBySideWidths(arrays, widths);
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
    spans.emplace_back(oldRows, rowCount);
    std::sort(spans.begin(), spans.end());

    std::vector<std::pair<std::size_t, Row>> fresh;
    std::size_t next = 0;  // the rows before it are built or not to be built
    for (const auto& [from, to] : spans) {
        for (std::size_t i = std::max(from, next); i < to; ++i) {
            Row row = CSpareRows::NewRow(width);
            AppendSideBySideCells(arrays, widths, i, /*ascending=*/true, *row);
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
                   const CRefreshSettings& settings, std::deque<Row>& dest, std::size_t headerRows) {
    DATE boundary = 0;
    bool changed = false;
    if (records.size() != arrays.size() || !ChooseBoundary(arrays, records, settings, boundary, changed)) {
        return false;
    }
    if (!changed) {
        return true;  // nothing new, at most rows the destination never reached taken off a front
    }
    const std::size_t oldCount = dest.size() - headerRows;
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
    const Stop oldStop =
        CWalk(arrays, settings, boundary).Run(oldCursors, oldCount, nullptr, oldTop, &records);

    // The new walk's rows down to the boundary.
    std::vector<Cursor> cursors = CRowBuilder::CursorsAtLastRows(arrays);
    std::vector<Row> fresh;
    std::size_t made = 0;
    const std::size_t most = limit != 0 && !settings.keepFirstRows ? limit : SIZE_MAX;
    const Stop stop = CWalk(arrays, settings, boundary).Run(cursors, most, &fresh, made);

    // The old rows after the replaced ones that follow the new rows: none unless the new walk reached the
    // boundary, where both walks must stand on the same kept rows.
    std::size_t take = 0;
    if (stop == Stop::Boundary) {
        if (oldStop != Stop::Boundary) {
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
    const std::size_t oldFrom = stop == Stop::Boundary ? oldTop + (surplus - freshFrom) : oldCount;
    const std::size_t oldTo = stop == Stop::Boundary ? oldTop + take : oldCount;
    Splice(dest, headerRows, settings.ascending, fresh, freshFrom, oldFrom, oldTo);
    return true;
}

}  // namespace QUIL::DataProvider::Instrument
