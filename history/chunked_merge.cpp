// The merge by date in date ranges built on threads.
#include "chunked_merge.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

#include "worker_pool.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Cursor = CDateWalk::Cursor;

constexpr std::size_t kAll = CDateWalk::kAll;
constexpr unsigned kRangesPerThread = 3;

// One date range: where its walk starts and ends, what it builds, and what it found.
struct CRange {
    std::vector<Cursor> start;
    bool hasFloor = false;
    DATE floor = 0;             // the dates at or below it belong to the next range
    std::size_t skip = 0;       // rows produced without being built before the first built one (kAll: count)
    std::size_t budget = kAll;  // rows built at most after the skipped ones
    CSpareRows spares;          // the rows it builds go into their slots first (Place)

    std::vector<Row> rows;               // the rows it built after those
    std::vector<unsigned> columnCounts;  // from its first produced row
    std::size_t produced = 0;            // skipped rows included
    std::vector<Cursor> end;
    WalkEnd how = WalkEnd::Failed;
    std::exception_ptr error;  // what the walk threw; how then means nothing
};

bool SamePlace(const std::vector<Cursor>& a, const std::vector<Cursor>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Cursor& x, const Cursor& y) { return x.remaining == y.remaining; });
}

// The walk of one range. Never throws: an exception is kept in the range.
void Walk(const CMergeSettings& settings, const std::vector<RowTable>& arrays, CRange& range) noexcept {
    range.produced = 0;
    range.how = WalkEnd::Failed;
    range.error = nullptr;
    try {
        CDateWalk walk(settings, arrays);
        walk.ReuseRowsFrom(&range.spares);
        walk.PrefetchRows();  // the ranges run side by side
        if (range.hasFloor) {
            walk.StopAtOrBelow(range.floor);
        }
        range.rows.clear();
        if (range.skip != kAll && range.budget != kAll && range.budget > range.spares.Left()) {
            range.rows.reserve(range.budget - range.spares.Left());  // the rows past the spares' slots
        }
        range.end = range.start;
        range.columnCounts.assign(1, settings.noDateColumn ? 0 : 1);
        const std::size_t most =
            range.skip == kAll || range.budget == kAll ? kAll : range.skip + range.budget;
        // Each row goes where the range's spare rows came from while it has their slots (a refresh that
        // builds the rows it had leaves them in place), then to its rows.
        range.how =
            walk.Run(range.end, range.skip, most, &range.columnCounts, range.produced, [&range](Row&& row) {
                if (!range.spares.Place(row)) {
                    range.rows.push_back(std::move(row));
                }
            });
    } catch (...) {
        range.error = std::current_exception();
    }
}

void WalkAll(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
             const std::vector<CRange*>& ranges, unsigned threads) {
    RunOnThreads(ranges.size(), threads, [&](std::size_t i) { Walk(settings, arrays, *ranges[i]); });
}

// The number of rows before the first dated after date, searched from first on, when the dates increase;
// for other rows, some count from first to the number of rows.
std::size_t RowsAtOrBefore(const std::deque<Row>& rows, std::size_t first, DATE date,
                           std::size_t dateColumn) {
    std::size_t low = first;
    std::size_t high = rows.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (CRowBuilder::DateOf(rows[middle], dateColumn) <= date) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The lower ends of the ranges, newest first: dates taken from every array at even steps through its
// rows, so that the ranges hold about as many points each.
std::vector<DATE> Floors(const std::vector<RowTable>& arrays, const std::vector<Cursor>& top,
                         std::size_t dateColumn, unsigned parts) {
    std::vector<DATE> samples;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        const std::size_t count = top[f].remaining - top[f].first;
        for (unsigned j = 1; j < parts; ++j) {
            const std::size_t index = top[f].first + count * j / parts;
            const DATE date =
                index < top[f].remaining ? CRowBuilder::DateOf((*arrays[f])[index], dateColumn) : NAN;
            if (!std::isnan(date)) {
                samples.push_back(date);
            }
        }
    }
    std::sort(samples.begin(), samples.end(), std::greater<>());
    std::vector<DATE> floors;
    for (unsigned j = 1; j < parts && !samples.empty(); ++j) {
        const DATE floor = samples[samples.size() * j / parts];
        if (floors.empty() || floor < floors.back()) {
            floors.push_back(floor);
        }
    }
    return floors;
}

// How many of the spare rows left, from the next on, are dated on one side of floor (above it, or at or
// below it), where they are the rows of the last merge in date order with the date in dateColumn.
std::size_t SparesOnSide(const CSpareRows& spares, DATE floor, bool above, std::size_t dateColumn) {
    std::size_t low = 0;
    std::size_t high = spares.Left();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const Row& row = spares.Ahead(middle);
        const DATE date = row ? CRowBuilder::DateOf(row, dateColumn) : NAN;
        if (above ? date > floor : date <= floor) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The ranges between the floors, newest first, each lower one with where it starts in each array; and,
// when the last merge's rows are dated and shared out by date, bounds[j]: where floor j falls among the
// spare rows left. A search reads about twenty rows far apart in memory; a floor's searches take some 15
// microseconds at 10^6 rows, so they run on the threads.
std::vector<CRange> Cut(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                        const std::vector<Cursor>& top, unsigned threads, const CSpareRows& spares,
                        std::vector<std::size_t>& bounds) {
    const auto dateColumn = static_cast<std::size_t>(settings.dateColumn);
    const std::vector<DATE> floors = Floors(arrays, top, dateColumn, threads * kRangesPerThread);
    std::vector<CRange> ranges(floors.size() + 1);
    ranges.front().start = top;
    for (std::size_t j = 0; j < floors.size(); ++j) {
        assert(j == 0 || floors[j] < floors[j - 1]);  // the ranges run from the newest dates down
        ranges[j].hasFloor = true;
        ranges[j].floor = floors[j];
        ranges[j + 1].start.resize(arrays.size());
    }
    // A merge with a row limit gives its ranges spare rows by their budgets, not by date.
    const bool datedSpares = !settings.noDateColumn && settings.rowLimit == 0 && spares.Left() != 0;
    bounds.assign(datedSpares ? floors.size() : 0, 0);
    RunOnThreads(floors.size(), threads, [&](std::size_t j) {
        for (std::size_t f = 0; f < arrays.size(); ++f) {
            const std::size_t below = RowsAtOrBefore(*arrays[f], top[f].first, floors[j], dateColumn);
            ranges[j + 1].start[f] = Cursor{below, top[f].first};
        }
        if (datedSpares) {
            // Newest first, the dates above the floor come first; oldest first, those at or below it.
            bounds[j] = SparesOnSide(spares, floors[j], !settings.ascending, dateColumn);
        }
    });
    return ranges;
}

// Whether the walk of range j ended exactly where range j + 1 starts.
bool GoesOn(const std::vector<CRange>& ranges, std::size_t j) {
    return j + 1 < ranges.size() && !ranges[j].error && ranges[j].how == WalkEnd::Floor &&
           SamePlace(ranges[j].end, ranges[j + 1].start);
}

// Gives each range part of the spare rows. Where the last merge's rows have a date column (bounds: where
// each floor falls among them, from Cut), each range takes the rows of the dates it covers (from the back of
// its part when the table is oldest first, as the range builds its newest row first), so that a refresh that
// builds the same rows writes each over itself (row_filling.h); else each takes a share in proportion to the
// points it holds. Which spare row a range takes changes only the cost, never the rows.
void ShareSpares(const CMergeSettings& settings, std::vector<CRange>& ranges, CSpareRows& spares,
                 const std::vector<std::size_t>& bounds) {
    if (!bounds.empty()) {
        // The ranges in the table's order: from the newest when newest first, from the oldest when not.
        std::size_t taken = 0;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const std::size_t j = settings.ascending ? ranges.size() - 1 - k : k;
            CRange& range = ranges[j];
            // The bound between this range and the next in the table's order; the last takes the rest.
            const std::size_t bound =
                k + 1 == ranges.size() ? taken + spares.Left() : bounds[settings.ascending ? j - 1 : j];
            const std::size_t count = bound > taken ? bound - taken : 0;
            range.spares = spares.Split(count);
            taken += range.spares.Left();
            if (settings.ascending) {
                range.spares.HandOutFromBack();
            }
        }
        return;
    }
    std::vector<std::size_t> points(ranges.size(), 0);
    std::size_t total = 0;
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        for (std::size_t f = 0; f < ranges[j].start.size(); ++f) {
            const std::size_t below =
                j + 1 < ranges.size() ? ranges[j + 1].start[f].remaining : ranges[j].start[f].first;
            const std::size_t above = ranges[j].start[f].remaining;
            points[j] = std::max(points[j], above > below ? above - below : 0);
        }
        total += points[j];
    }
    const std::size_t left = spares.Left();
    for (std::size_t j = 0; j < ranges.size() && total != 0; ++j) {
        ranges[j].spares = spares.Split(left / total * points[j] + left % total * points[j] / total);
    }
}

// Collects the ranges whose rows the walk on one thread pushes, in its order, then puts their rows into
// the destination at once, each range's on a thread of its own.
class CJoin {
public:
    CJoin(const CMergeSettings& settings, unsigned threads, std::deque<Row>& dest,
          std::vector<unsigned>& columnCounts)
        : m_settings(settings), m_threads(threads), m_dest(dest), m_columnCounts(columnCounts) {}

    // Keeps the range's rows for the destination and takes the column counts from it when no earlier
    // range produced a row. False when the range threw: no later range counts.
    bool Add(CRange& range) {
        TakeColumnCountsOnce(range);
        m_ranges.push_back(&range);
        m_pushed += range.spares.Placed() + range.rows.size();
        if (range.error) {
            m_error = range.error;
        }
        return !m_error;
    }
    // The column counts of the first range that produced a row.
    void TakeColumnCountsOnce(const CRange& range) {
        if (!m_bCounted && range.produced != 0) {
            m_columnCounts = range.columnCounts;
            m_bCounted = true;
        }
    }
    void Throw(std::exception_ptr error) { m_error = std::move(error); }
    std::size_t Pushed() const { return m_pushed; }

    // Puts the rows kept where pushing them one at a time, on the back (or the front when ascending),
    // would put them; then rethrows what a range threw. The destination, empty, takes the spare rows'
    // table for its slots. Where every range filled the slots of its spare rows and nothing else, the
    // rows are in place already; else each slot receives a row (the rows left in it are let go there).
    void Finish(CSpareRows& spares) {
        assert(m_dest.empty());
        const bool inPlace = InPlace(spares);
        if (!inPlace) {
            TakePlacedRowsOut();  // should it throw, the destination stays empty
        }
        std::deque<Row> table;
        spares.GiveTableTo(table);
        if (inPlace) {
            m_dest.swap(table);
            return;
        }
        table.resize(m_pushed);  // should it throw, the destination stays empty
        m_dest.swap(table);
        std::vector<std::size_t> offsets{0};
        for (const CRange* range : m_ranges) {
            offsets.push_back(offsets.back() + range->rows.size());
        }
        RunOnThreads(m_ranges.size(), m_threads, [&](std::size_t i) {
            std::vector<Row>& rows = m_ranges[i]->rows;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const std::size_t walked = offsets[i] + k;  // its place in the order of the walk
                m_dest[PlaceOf(walked)] = std::move(rows[k]);
            }
            std::vector<Row>().swap(rows);  // its emptied handles let go of on this thread, not after
        });
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

private:
    // Where pushing one at a time puts the row the walk produced after walked others.
    std::size_t PlaceOf(std::size_t walked) const {
        return m_settings.ascending ? m_pushed - 1 - walked : walked;
    }
    // Moves each range's placed rows out of the table, ahead of its other rows, each range on a thread (the
    // slots are its own); rethrows what one threw (an allocation).
    void TakePlacedRowsOut() {
        if (std::none_of(m_ranges.begin(), m_ranges.end(),
                         [](const CRange* range) { return range->spares.Placed() != 0; })) {
            return;  // a merge without spare rows: no threads woken for nothing
        }
        std::vector<std::exception_ptr> errors(m_ranges.size());
        RunOnThreads(m_ranges.size(), m_threads, [&](std::size_t i) {
            try {
                m_ranges[i]->spares.MovePlacedInto(m_ranges[i]->rows);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
        for (const std::exception_ptr& error : errors) {
            if (error) {
                std::rethrow_exception(error);
            }
        }
    }
    // Whether the ranges kept exactly the table's rows, each in place: every range filled the slots of its
    // spare rows, which lie where pushing would put its rows, and kept no other row.
    bool InPlace(const CSpareRows& spares) const {
        if (m_error || m_pushed != spares.TableSize()) {
            return false;
        }
        std::size_t walked = 0;
        for (const CRange* range : m_ranges) {
            const CSpareRows& part = range->spares;
            if (!part.AllPlaced() || !range->rows.empty()) {
                return false;
            }
            // A part's slots run one way, one after another, as places do: its ends tell.
            const std::size_t count = part.Placed();
            if (count != 0 && (part.SlotOf(0) != PlaceOf(walked) ||
                               part.SlotOf(count - 1) != PlaceOf(walked + count - 1))) {
                return false;
            }
            walked += count;
        }
        return true;
    }

    const CMergeSettings& m_settings;
    unsigned m_threads;
    std::deque<Row>& m_dest;
    std::vector<unsigned>& m_columnCounts;
    std::vector<CRange*> m_ranges;
    std::size_t m_pushed = 0;
    bool m_bCounted = false;
    std::exception_ptr m_error;
};

// The rest of the merge, walked into rest from where a range's walk ended, on the calling thread.
void WalkOnFrom(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                const std::vector<Cursor>& from, std::size_t budget, CSpareRows& spares, CRange& rest,
                CJoin& join) {
    rest.start = from;
    rest.budget = budget;
    rest.spares = spares.Split(spares.Left());
    Walk(settings, arrays, rest);
    join.Add(rest);
}

void MergeWithoutLimit(const CMergeSettings& settings, const std::vector<RowTable>& arrays, unsigned threads,
                       std::vector<CRange>& ranges, CSpareRows& spares,
                       const std::vector<std::size_t>& bounds, CRange& rest, CJoin& join) {
    ShareSpares(settings, ranges, spares, bounds);
    std::vector<CRange*> all;
    all.reserve(ranges.size());
    for (CRange& range : ranges) {
        all.push_back(&range);
    }
    WalkAll(settings, arrays, all, threads);
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        if (!join.Add(ranges[j])) {
            return;
        }
        if (GoesOn(ranges, j)) {
            continue;
        }
        if (!ranges[j].error && ranges[j].how == WalkEnd::Floor) {
            WalkOnFrom(settings, arrays, ranges[j].end, kAll, spares, rest, join);
        }
        return;
    }
}

// With a row limit: the ranges count their rows, then build the ones kept. False when the counts
// cannot be trusted under a limit that keeps the first rows: nothing has been done.
bool MergeWithLimit(const CMergeSettings& settings, const std::vector<RowTable>& arrays, unsigned threads,
                    std::vector<CRange>& ranges, CSpareRows& spares, CRange& rest, CJoin& join) {
    std::vector<CRange*> all;
    for (CRange& range : ranges) {
        range.skip = kAll;
        all.push_back(&range);
    }
    WalkAll(settings, arrays, all, threads);
    std::size_t through = 0;  // the last range the walk on one thread reaches
    while (GoesOn(ranges, through)) {
        ++through;
    }
    // How the walk on one thread ends, kept from the count for after the build.
    const WalkEnd endedBy = ranges[through].how;
    const std::exception_ptr error = ranges[through].error;
    const std::vector<Cursor> endedAt = ranges[through].end;
    if (settings.keepFirstRows && error) {
        std::rethrow_exception(error);  // counting on one thread throws there too, before any row
    }
    if (settings.keepFirstRows && endedBy == WalkEnd::Floor) {
        return false;  // dates out of order: the number of rows to pass over is not known
    }
    std::vector<std::size_t> produced;
    std::size_t total = 0;
    for (std::size_t j = 0; j <= through; ++j) {
        produced.push_back(ranges[j].produced);
        total += ranges[j].produced;
        join.TakeColumnCountsOnce(ranges[j]);
    }

    // The rows kept: the first rowLimit produced, or the last rowLimit when keeping the first rows.
    std::size_t surplus = settings.keepFirstRows && total > settings.rowLimit ? total - settings.rowLimit : 0;
    std::size_t left = settings.rowLimit;
    std::vector<CRange*> building;
    for (std::size_t j = 0; j <= through; ++j) {
        CRange& range = ranges[j];
        range.skip = std::min(produced[j], surplus);
        surplus -= range.skip;
        range.budget = std::min(produced[j] - range.skip, left);
        left -= range.budget;
        range.spares = spares.Split(range.budget);
        if (range.budget != 0) {
            building.push_back(&range);
        }
    }
    WalkAll(settings, arrays, building, threads);
    for (std::size_t j = 0; j <= through; ++j) {
        if (ranges[j].budget != 0 && !join.Add(ranges[j])) {
            return true;
        }
    }
    if (join.Pushed() == settings.rowLimit || settings.keepFirstRows) {
        return true;
    }
    if (error) {
        join.Throw(error);
    } else if (endedBy == WalkEnd::Floor) {
        WalkOnFrom(settings, arrays, endedAt, settings.rowLimit - join.Pushed(), spares, rest, join);
    }
    return true;
}

}  // namespace

bool MergeInChunks(const CMergeSettings& settings, const std::vector<RowTable>& arrays,
                   const std::vector<Cursor>& top, unsigned threads, CSpareRows& spares,
                   std::deque<Row>& dest, std::vector<unsigned>& columnCounts) {
    // More ranges than threads, so that a thread the machine holds up does not hold up the merge.
    std::vector<std::size_t> bounds;  // where the floors fall among the spare rows
    std::vector<CRange> ranges = Cut(settings, arrays, top, threads, spares, bounds);
    if (ranges.size() < 2) {
        return false;
    }
    CJoin join(settings, threads, dest, columnCounts);
    CRange rest;  // the walk on from a range that did not end where the next one starts
    if (settings.rowLimit == 0) {
        MergeWithoutLimit(settings, arrays, threads, ranges, spares, bounds, rest, join);
    } else if (!MergeWithLimit(settings, arrays, threads, ranges, spares, rest, join)) {
        return false;
    }
    join.Finish(spares);
    return true;
}

}  // namespace QUIL::DataProvider::Instrument
