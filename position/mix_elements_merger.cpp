// The mix merger's record of symbol and field positions: construction, recording and lookup.
#include "quil/mix_elements_merger.h"

#include <algorithm>
#include <list>
#include <utility>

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
    // A new entry is built whole before it goes in, so that a failed allocation records nothing.
    const auto recordedSymbol = m_symbolFieldPositions.find(symbol);
    if (recordedSymbol == m_symbolFieldPositions.end()) {
        FieldPositions fields;
        fields.emplace(field, std::list<CPosition>{position});
        m_symbolFieldPositions.emplace(symbol, std::move(fields));
        return;
    }
    FieldPositions& fields = recordedSymbol->second;
    const auto recordedField = fields.find(field);
    if (recordedField == fields.end()) {
        fields.emplace(field, std::list<CPosition>{position});
        return;
    }
    std::list<CPosition>& positions = recordedField->second;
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
    // Copied apart and swapped in, so that a failed allocation leaves positions as they were.
    std::list<CPosition> copy(recorded->second);
    positions.swap(copy);
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
