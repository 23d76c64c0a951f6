#include "refresh_log.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "error_cells.h"
#include "row_builder.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Detail::CRefreshArray;
using Detail::CRefreshLog;

// The same row object: a weak reference pins its control block, so another row never compares equal.
bool SameRow(const std::weak_ptr<std::vector<Variant>>& recorded, const Row& row) {
    return !recorded.owner_before(row) && !row.owner_before(recorded);
}

CRefreshArray* FindRecord(CRefreshLog& log, int id) {
    if (!log.valid || id < 0) {
        return nullptr;
    }
    const auto key = static_cast<std::uint32_t>(id);
    const auto found =
        std::lower_bound(log.arrays.begin(), log.arrays.end(), key,
                         [](const CRefreshArray& entry, std::uint32_t at) { return entry.id < at; });
    return found != log.arrays.end() && found->id == key && found->explained ? &*found : nullptr;
}

void RecordEnds(CRefreshArray& entry, const std::deque<Row>& rows) {
    entry.size = rows.size();
    entry.front = rows.empty() ? Row() : rows.front();
    entry.back = rows.empty() ? Row() : rows.back();
}

CRefreshArray RecordArray(std::uint32_t id, const std::deque<Row>& rows, std::size_t dateColumn) {
    CRefreshArray entry;
    entry.id = id;
    entry.table = &rows;
    RecordEnds(entry, rows);
    entry.kept = rows.size();
    if (!rows.empty()) {
        entry.lastWidth = rows.back()->size();
        const DATE lastDate = CRowBuilder::DateOf(rows.back(), dateColumn);
        if (!std::isnan(lastDate)) {
            entry.lastDate = lastDate;
            entry.lastIsDate = true;
        }
    }
    return entry;
}

// Where the row that was last before the operation sits now, searched from the back among the rows the
// operation may have appended; rows.size() when it is not there.
std::size_t FindPreviousLast(const CRefreshArray& entry, const std::deque<Row>& rows, int rowLimit) {
    if (rowLimit <= 0) {
        // Without a limit nothing is taken off the front: the previous last row keeps its index.
        const std::size_t at = entry.size - 1;
        return at < rows.size() && SameRow(entry.back, rows[at]) ? at : rows.size();
    }
    // Gap filling makes at most rowLimit rows before the point is appended.
    const std::size_t reach = std::min(rows.size(), static_cast<std::size_t>(rowLimit) + 2);
    for (std::size_t i = rows.size(); i > rows.size() - reach; --i) {
        if (SameRow(entry.back, rows[i - 1])) {
            return i - 1;
        }
    }
    return rows.size();
}

}  // namespace

namespace Detail {

CRefreshLogHolder::CRefreshLogHolder() : m_log(std::make_unique<CRefreshLog>()) {}
CRefreshLogHolder::CRefreshLogHolder(const CRefreshLogHolder& other)
    : m_log(std::make_unique<CRefreshLog>(*other.m_log)) {}
CRefreshLogHolder& CRefreshLogHolder::operator=(const CRefreshLogHolder& other) {
    *m_log = *other.m_log;
    return *this;
}
CRefreshLogHolder::~CRefreshLogHolder() = default;

}  // namespace Detail

void ForgetRefreshLog(CRefreshLog& log) {
    log.valid = false;
    log.arrays.clear();
    log.firstDataRow.reset();
    log.lastRow.reset();
}

void RecordMergedState(CRefreshLog& log, const CRefreshRegistry& registry, const RowTable& dest,
                       std::size_t headerRows, int dateColumn) {
    // An error array the last record saw unchanged keeps the width and the changes found then: finding them
    // reads every row.
    std::vector<CRefreshArray> previous;
    previous.swap(log.arrays);
    ForgetRefreshLog(log);
    std::vector<const std::deque<Row>*> tables;
    tables.reserve(registry.size());
    for (const auto& [id, array] : registry) {
        if (array->rows == dest) {
            return;
        }
        tables.push_back(array->rows.get());
    }
    std::sort(tables.begin(), tables.end());
    if (std::adjacent_find(tables.begin(), tables.end()) != tables.end() || dest->size() < headerRows) {
        return;
    }
    auto before = previous.begin();
    for (const auto& [id, array] : registry) {
        CRefreshArray entry = RecordArray(id, *array->rows, static_cast<std::size_t>(dateColumn));
        entry.isErrorData = array->isErrorData;
        if (entry.isErrorData) {
            while (before != previous.end() && before->id < id) {
                ++before;
            }
            const std::deque<Row>& rows = *array->rows;
            const bool unchanged = before != previous.end() && before->id == id && before->isErrorData &&
                                   before->table == entry.table && before->explained && before->added == 0 &&
                                   before->dropped == 0 && before->size == rows.size() &&
                                   (rows.empty() || (SameRow(before->front, rows.front()) &&
                                                     SameRow(before->back, rows.back())));
            if (unchanged) {
                entry.widest = before->widest;
                entry.changes = std::move(before->changes);
            } else {
                entry.widest = WidestRow(rows);
                entry.changes = ErrorRowChanges(rows, entry.widest);
            }
        }
        log.arrays.push_back(std::move(entry));
    }
    assert(log.arrays.size() == registry.size());
    log.mergesSeen = *log.destinationMerges;
    log.destSize = dest->size();
    log.headerRows = headerRows;
    if (dest->size() > headerRows) {
        log.firstDataRow = (*dest)[headerRows];
        log.lastRow = dest->back();
    }
    log.valid = true;
}

bool MatchesRefreshLog(const CRefreshLog& log, const CRefreshRegistry& registry,
                       const std::deque<Row>& dest) {
    if (!log.valid || *log.destinationMerges != log.mergesSeen || registry.size() != log.arrays.size() ||
        dest.size() != log.destSize) {
        return false;
    }
    if (dest.size() > log.headerRows &&
        (dest[log.headerRows] != log.firstDataRow || dest.back() != log.lastRow)) {
        return false;
    }
    auto entry = log.arrays.begin();
    for (const auto& [id, array] : registry) {
        const std::deque<Row>& rows = *array->rows;
        const bool same =
            entry->id == id && entry->table == &rows && entry->isErrorData == array->isErrorData &&
            entry->explained && rows.size() == entry->size &&
            (rows.empty() || (SameRow(entry->front, rows.front()) && SameRow(entry->back, rows.back())));
        if (!same) {
            return false;
        }
        ++entry;
    }
    return true;
}

void LogRowsAppended(CRefreshLog& log, int id, const std::deque<Row>& rows, int rowLimit) {
    CRefreshArray* entry = FindRecord(log, id);
    if (entry == nullptr) {
        return;
    }
    const std::size_t previousLast =
        entry->size == 0 ? rows.size() : FindPreviousLast(*entry, rows, rowLimit);
    // The rows before the previous last one are what is left of those recorded: some may have been taken
    // off the front, never more than the merge's rows, and the front stays when none were.
    const bool found = previousLast < rows.size() && previousLast < entry->size;
    const std::size_t dropped = found ? entry->size - 1 - previousLast : 0;
    if (!found || dropped > entry->kept || (dropped == 0 && !SameRow(entry->front, rows.front()))) {
        entry->explained = false;
        return;
    }
    entry->kept -= dropped;
    entry->dropped += dropped;
    entry->added += rows.size() - 1 - previousLast;
    assert(entry->kept + entry->added == rows.size());
    RecordEnds(*entry, rows);
}

void LogLastRowReplaced(CRefreshLog& log, int id, const std::deque<Row>& rows) {
    CRefreshArray* entry = FindRecord(log, id);
    if (entry == nullptr) {
        return;
    }
    if (entry->size == 0 || rows.size() != entry->size ||
        (rows.size() > 1 && !SameRow(entry->front, rows.front()))) {
        entry->explained = false;  // an array that was empty, or changed behind the merger's back
        return;
    }
    if (entry->added == 0) {
        // The merge's own last row went: the new one stands in its place.
        --entry->kept;
        entry->added = 1;
        entry->replacedLast = true;
    }
    assert(entry->kept + entry->added == rows.size());
    RecordEnds(*entry, rows);
}

}  // namespace QUIL::DataProvider::Instrument
