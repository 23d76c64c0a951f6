// Registering, unregistering and emptying the merger's arrays and tables.
#include "quil/lumvar_element_merger.h"
#include "refresh_log.h"
#include "replacement_notice.h"

namespace QUIL::DataProvider::Instrument {

// Registers the table under id, replacing an entry already there. The refresh log is forgotten
// first, so a call that fails with E_INVALIDARG drops it too.
HRESULT CLumvarElementMerger::AddArray(RowTable& table, int id, bool isErrorData) {
    ForgetRefreshLog(*m_refreshLog);
    if (!table) {
        return E_INVALIDARG;
    }
    auto entry = std::make_shared<CDataArray>(CDataArray{table, isErrorData});
    if (id < 0) {
        // A negative id takes the number of entries as its key: with keys 0, 1 and 2 registered,
        // the new one is 3.
        id = static_cast<int>(m_tDataArrays.size());
    }
    const auto key = static_cast<std::uint32_t>(id);
    const auto existing = m_tDataArrays.find(key);
    if (existing != m_tDataArrays.end()) {
        WriteReplacementNotice(id);
        existing->second = std::move(entry);
    } else {
        m_tDataArrays.emplace(key, std::move(entry));
    }
    return S_OK;
}

HRESULT CLumvarElementMerger::CleanTDataArray(RowTable& table, int id) {
    ForgetRefreshLog(*m_refreshLog);
    if (!table) {
        return E_POINTER;
    }
    if (table->empty()) {
        return S_OK;
    }
    // With -1, only the rows are cleared and no entry is removed.
    if (id != -1) {
        const auto entry = m_tDataArrays.find(static_cast<std::uint32_t>(id));
        // An unknown id leaves the table's rows untouched.
        if (entry == m_tDataArrays.end()) {
            return S_FALSE;
        }
        m_tDataArrays.erase(entry);
    }
    table->clear();
    return S_OK;
}

HRESULT CLumvarElementMerger::CleanTDataArray() {
    ForgetRefreshLog(*m_refreshLog);
    m_tDataArrays.clear();
    return S_OK;
}

void CLumvarElementMerger::CleanHeaderArray() {
    ForgetRefreshLog(*m_refreshLog);
    m_headerArray->clear();
}

void CLumvarElementMerger::CleanDestArray() {
    ForgetRefreshLog(*m_refreshLog);
    m_destArray->clear();
}

int CLumvarElementMerger::GetNbOfDataRows() {
    // The unsigned difference wraps and is then read as signed: 3 destination rows and 5 header
    // rows give -2.
    const auto difference = static_cast<std::uint32_t>(m_destArray->size() - m_headerArray->size());
    return static_cast<std::int32_t>(difference);
}

}  // namespace QUIL::DataProvider::Instrument
