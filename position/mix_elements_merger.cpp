// The mix merger: records the table positions of each symbol and field, collects a subscription's values
// by those positions, and hands every subscription the positions of its symbol.
#include "quil/mix_elements_merger.h"

#include <algorithm>

namespace QUIL::DataProvider::Instrument {
namespace {

// The symbol of a subscription that holds no instrument.
const CSmartString& BlankSymbol() {
    static const CSmartString blank(L"BLANK_SYMB");
    return blank;
}

// The index of the first '@' in text, or text.Length() when there is none.
std::size_t FirstAt(const CSmartString& text) {
    std::size_t index = 0;
    while (index < text.Length() && text[index] != L'@') {
        ++index;
    }
    return index;
}

}  // namespace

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

HRESULT CMixElementsMerger::GetValuesAndPositionForSymbol(IMergeSymbolSubscription* subscription,
                                                          std::map<std::pair<long, long>, Variant>& values,
                                                          bool consume) {
    std::map<CSmartString, Variant>* fieldValues = nullptr;
    subscription->GetFieldValues(&fieldValues);
    // An unrecorded symbol, and below each unrecorded field, is recorded without positions.
    FieldPositions& fields = m_symbolFieldPositions.try_emplace(subscription->GetSymbol()).first->second;
    if (fieldValues == nullptr) {
        return S_OK;  // a subscription that handed over no map has no values
    }
    for (const auto& [field, value] : *fieldValues) {
        for (const CPosition& position : fields.try_emplace(field).first->second) {
            values[{position.GetRow(), position.GetCol()}] = value;
        }
    }
    if (consume) {
        fieldValues->clear();
    }
    return S_OK;
}

CMixElementsMerger::FieldPositions* CMixElementsMerger::FindFieldPositions(const CSmartString& symbol) {
    auto found = m_symbolFieldPositions.find(symbol);
    if (found == m_symbolFieldPositions.end()) {
        // A symbol may carry a suffix: the part before the first '@' is looked up instead.
        const std::size_t at = FirstAt(symbol);
        if (at == symbol.Length()) {
            return nullptr;
        }
        found = m_symbolFieldPositions.find(symbol.Substr(0, at));
        if (found == m_symbolFieldPositions.end()) {
            return nullptr;
        }
    }
    return &found->second;
}

HRESULT CMixElementsMerger::MergeMixData(SAFEARRAY* target,
                                         std::list<IMergeSymbolSubscription*>& subscriptions) {
    if (m_symbolFieldPositions.empty()) {
        return S_OK;
    }
    for (IMergeSymbolSubscription* subscription : subscriptions) {
        // Kept by reference rather than copied: it is not used once MergeData has been called.
        const CSmartString& symbol = subscription->GetSymbol();
        if (symbol == BlankSymbol()) {
            continue;
        }
        FieldPositions* positions = FindFieldPositions(symbol);
        if (positions == nullptr) {
            return E_FAIL;
        }
        const HRESULT merged = subscription->MergeData(*positions, target);
        if (merged != S_OK) {
            return merged;
        }
    }
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
