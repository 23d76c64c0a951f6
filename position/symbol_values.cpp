// Collecting one subscription's values into a map keyed by the positions recorded for them.
#include "quil/mix_elements_merger.h"

namespace QUIL::DataProvider::Instrument {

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

}  // namespace QUIL::DataProvider::Instrument
