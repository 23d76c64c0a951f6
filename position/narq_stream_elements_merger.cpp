// The symbol index merger bound to the caller's subscription, which it only keeps.
#include "quil/narq_elements_merger.h"

namespace QUIL::DataProvider::Instrument {

CNARQStreamElementsMerger::CNARQStreamElementsMerger(IMergeSubscription* subscription)
    : m_pSubscription(subscription) {}

CNARQStreamElementsMerger::CNARQStreamElementsMerger(const CNARQStreamElementsMerger& other) = default;

CNARQStreamElementsMerger& CNARQStreamElementsMerger::operator=(const CNARQStreamElementsMerger& other) =
    default;

CNARQStreamElementsMerger::~CNARQStreamElementsMerger() = default;

void CNARQStreamElementsMerger::NotifyChainDetected() {}

IMergeSubscription* CNARQStreamElementsMerger::GetSubscription() const {
    return m_pSubscription;
}

}  // namespace QUIL::DataProvider::Instrument
