// The merger's incremental refresh: the setting, and the merge that uses the record of live changes.
#include "quil/lumvar_element_merger.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>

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
    // Error arrays unchanged since are refreshed too: their cells go where a full merge puts them.
    std::vector<Detail::CRefreshArray> dataRecords;
    bool errorArrays = false;
    for (const Detail::CRefreshArray& record : log.arrays) {
        if (explained && record.isErrorData) {
            errorArrays = true;
            explained = record.added == 0 && record.dropped == 0 && !record.replacedLast;
        }
    }
    if (explained) {
        std::vector<RowTable> arrays;
        arrays.reserve(m_tDataArrays.size());
        for (const auto& entry : m_tDataArrays) {
            if (!entry.second->isErrorData) {
                arrays.push_back(entry.second->rows);
            }
        }
        if (errorArrays) {
            std::copy_if(log.arrays.begin(), log.arrays.end(), std::back_inserter(dataRecords),
                         [](const Detail::CRefreshArray& record) { return !record.isErrorData; });
        }
        const std::vector<Detail::CRefreshArray>& records = errorArrays ? dataRecords : log.arrays;
        const std::optional<CErrorCells> errors =
            errorArrays
                ? std::optional<CErrorCells>(std::in_place, m_tDataArrays, log.arrays, log.columnCounts)
                : std::nullopt;
        log.valid = false;  // an exception on the way leaves the next merge a full one
        const bool refreshed = m_bMergeByDate ? RefreshByDate(arrays, records, settings, *m_destArray,
                                                              headerRows, errors ? &*errors : nullptr)
                                              : RefreshSideBySide(arrays, records, *m_destArray, headerRows,
                                                                  errors ? &*errors : nullptr);
        if (refreshed) {
            RecordMergedState(log, m_tDataArrays, m_destArray, headerRows, m_dateColumn);
            destination = m_destArray;
            return S_OK;
        }
    }
    // The full merge may reuse every destination row nobody else holds, the record's among them.
    ForgetRefreshLog(log);
    const HRESULT merged = MergeInFull(destination, settings);
    // The merge that takes the header rows off places the error arrays' header rows too, and their widths
    // may shrink once those are gone: the next merge places their cells anew.
    const bool placesErrorsAgain =
        extracts && std::any_of(m_tDataArrays.begin(), m_tDataArrays.end(),
                                [](const auto& entry) { return entry.second->isErrorData; });
    if (merged == S_OK && refreshable && !placesErrorsAgain) {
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
