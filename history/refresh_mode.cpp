// The merger's incremental refresh: the setting, and the merge that uses the record of live changes.
#include "quil/lumvar_element_merger.h"

#include <cstddef>

#include "header_rows.h"
#include "incremental_refresh.h"
#include "refresh_log.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// Clears a setting for as long as it lives.
class CSettingOff {
public:
    explicit CSettingOff(bool& setting) : m_setting(setting), m_value(setting) { m_setting = false; }
    ~CSettingOff() { m_setting = m_value; }
    CSettingOff(const CSettingOff&) = delete;
    CSettingOff& operator=(const CSettingOff&) = delete;

private:
    bool& m_setting;
    bool m_value;
};

}  // namespace

void CLumvarElementMerger::SetIncrementalRefresh(bool enabled) {
    m_bIncrementalRefresh = enabled;
    ForgetRefreshLog(*m_refreshLog);
}

bool CLumvarElementMerger::IsIncrementalRefresh() const {
    return m_bIncrementalRefresh;
}

HRESULT CLumvarElementMerger::MergeFromRefreshLog(RowTable& destination, const CMergeSettings& settings) {
    Detail::CRefreshLog& log = *m_refreshLog;
    // Merges by date whose rows have a date to read are refreshed, and side by side aligned on the first
    // rows; aligned on the last rows, one new point moves every row of its array. A series' fill rule and
    // the fill age reach no row above the previous newest point of a changed array (the next value fills
    // up to it, the previous value and the age count from the points themselves), where the refresh
    // starts anyway.
    const bool refreshable = m_bMergeByDate ? m_dateColumn >= 0 : m_bAscending;
    const bool extracts = HeaderRowCount(m_nbHeaderRows) != 0 && m_headerArray->empty();
    const auto headerRowsShown = [this] {
        return HeaderRowCount(m_nbHeaderRows) != 0 ? m_headerArray->size() : 0;
    };
    const std::size_t headerRows = headerRowsShown();
    bool explained = refreshable && !extracts && headerRows == log.headerRows &&
                     MatchesRefreshLog(log, m_tDataArrays, *m_destArray);
    for (std::size_t h = 0; explained && h < headerRows; ++h) {
        explained = (*m_destArray)[h] == (*m_headerArray)[h];
    }
    ++*log.destinationMerges;
    if (explained) {
        std::vector<RowTable> arrays;
        arrays.reserve(m_tDataArrays.size());
        for (const auto& entry : m_tDataArrays) {
            arrays.push_back(entry.second->rows);
        }
        log.valid = false;  // an exception on the way leaves the next merge a full one
        const bool refreshed = m_bMergeByDate
                                   ? RefreshByDate(arrays, log.arrays, settings, *m_destArray, headerRows)
                                   : RefreshSideBySide(arrays, log.arrays, *m_destArray, headerRows);
        if (refreshed) {
            RecordMergedState(log, m_tDataArrays, m_destArray, headerRows, m_dateColumn);
            destination = m_destArray;
            return S_OK;
        }
    }
    // The full merge may reuse every destination row nobody else holds, the record's among them.
    ForgetRefreshLog(log);
    const HRESULT merged = MergeInFull(destination, settings);
    if (merged == S_OK && refreshable) {
        RecordMergedState(log, m_tDataArrays, m_destArray, headerRowsShown(), m_dateColumn);
    }
    return merged;
}

HRESULT CLumvarElementMerger::AddRecordedRow(Row& row, int id, bool fillGaps, bool useHolidays, BSTR calendar,
                                             IVQXHoliday* holidays) {
    // AddRow with the setting off is the append itself; the setting comes back however it ends.
    const CSettingOff plain(m_bIncrementalRefresh);
    const HRESULT added = AddRow(row, id, fillGaps, useHolidays, calendar, holidays);
    if (added == S_OK) {
        LogRowsAppended(*m_refreshLog, id, *m_tDataArrays.at(static_cast<std::uint32_t>(id))->rows,
                        m_rowLimit);
    }
    return added;
}

}  // namespace QUIL::DataProvider::Instrument
