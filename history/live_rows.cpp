// Live points: appended to a registered array, or replacing its newest point.
#include "quil/lumvar_element_merger.h"

#include "refresh_log.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// The registered array of id, or null.
CDataArray* FindArray(const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry, int id) {
    if (id < 0) {
        return nullptr;  // ids are never negative in the registry
    }
    const auto entry = registry.find(static_cast<std::uint32_t>(id));
    return entry != registry.end() ? entry->second.get() : nullptr;
}

}  // namespace

HRESULT CLumvarElementMerger::AddRow(Row& row, int id, bool fillGaps, bool useHolidays, BSTR calendar,
                                     IVQXHoliday* holidays) {
    if (m_bIncrementalRefresh) {
        return AddRecordedRow(row, id, fillGaps, useHolidays, calendar, holidays);
    }
    if (!row) {
        return E_INVALIDARG;
    }
    CDataArray* array = FindArray(m_tDataArrays, id);
    if (array == nullptr) {
        return E_FAIL;
    }
    if (fillGaps && useHolidays && holidays == nullptr) {
        return E_POINTER;
    }
    RowTable& rows = array->rows;
    if (fillGaps) {
        FillGapsBeforeRow(rows, row, id, useHolidays, calendar, holidays);
    }
    // Only an array holding exactly the limit makes room; one already longer (registered so) keeps growing.
    const bool full = m_rowLimit > 0 && rows->size() == static_cast<std::size_t>(m_rowLimit);
    if (full && m_bKeepFirstRows) {
        return S_OK;
    }
    // The new row goes in before the oldest goes out, so that a failed append loses no row. The handle is
    // copied before it is moved in: copying it in place would read back the reference count's address
    // from the half of the deque slot just written.
    Row shared = row;
    rows->push_back(std::move(shared));
    if (full) {
        rows->pop_front();
    }
    return S_OK;
}

HRESULT CLumvarElementMerger::UpdateLastRow(Row& row, int id) {
    if (!row) {
        return E_INVALIDARG;
    }
    CDataArray* array = FindArray(m_tDataArrays, id);
    if (array == nullptr) {
        return E_FAIL;
    }
    // Replaced in place, which allocates nothing: the newest row cannot be lost to a failed append.
    if (array->rows->empty()) {
        array->rows->push_back(row);
    } else {
        array->rows->back() = row;
    }
    LogLastRowReplaced(*m_refreshLog, id, *array->rows);
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
