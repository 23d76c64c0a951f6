// The mix merger's record of symbol and field positions: construction, recording and lookup.
#include "quil/mix_elements_merger.h"

#include <algorithm>

namespace QUIL::DataProvider::Instrument {

IMergeSymbolSubscription::~IMergeSymbolSubscription() = default;

CMixElementsMerger::CMixElementsMerger() = default;

CMixElementsMerger::CMixElementsMerger(const SIZE& /*area*/) {}

CMixElementsMerger::CMixElementsMerger(const CMixElementsMerger& other) = default;

CMixElementsMerger& CMixElementsMerger::operator=(const CMixElementsMerger& other) = default;

CMixElementsMerger::~CMixElementsMerger() = default;

void CMixElementsMerger::AddSymbolFieldPositions(const CSmartString& symbol, const CSmartString& field,
                                                 long row, long col) {
    const CPosition position(static_cast<int>(row), static_cast<int>(col));
    // try_emplace copies a key only when it adds it.
    FieldPositions& fields = m_symbolFieldPositions.try_emplace(symbol).first->second;
    std::list<CPosition>& positions = fields.try_emplace(field).first->second;
    // A pair sits at a handful of cells, so the list stays short.
    if (std::find(positions.begin(), positions.end(), position) == positions.end()) {
        positions.push_back(position);
    }
}

HRESULT CMixElementsMerger::GetSymbolFieldPositions(const CSmartString& symbol, const CSmartString& field,
                                                    std::list<CPosition>& positions) {
    const auto fields = m_symbolFieldPositions.find(symbol);
    if (fields == m_symbolFieldPositions.end()) {
        return S_FALSE;
    }
    const auto recorded = fields->second.find(field);
    if (recorded == fields->second.end()) {
        return S_FALSE;
    }
    positions = recorded->second;
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
