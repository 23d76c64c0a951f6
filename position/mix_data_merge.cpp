// Handing every subscription the positions of its symbol, so that it writes its values into the target.
#include "quil/mix_elements_merger.h"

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
