// The base of the snapshot mergers, and the caller's subscription interface.
#include "quil/elements_merger.h"

namespace QUIL::DataProvider::Instrument {

// A new merger counts as not partial; the defaulted copy operations below carry the source's flag
// over.
CElementsMerger::CElementsMerger() : m_bPartialTable(false) {}

CElementsMerger::CElementsMerger(const CElementsMerger& other) = default;

CElementsMerger& CElementsMerger::operator=(const CElementsMerger& other) = default;

CElementsMerger::~CElementsMerger() = default;

// Does nothing here, so a call on this implementation changes no state.
void CElementsMerger::NotifyChainDetected() {}

bool CElementsMerger::IsPartialTable() const {
    return m_bPartialTable;
}

bool CElementsMerger::NeedToLimitDisplayArea(const SIZE& area) {
    // One non-zero dimension is enough: an area of 0 by 5 asks for a limit, and only 0 by 0 means
    // none.
    return area.cx != 0 || area.cy != 0;
}

IMergeSubscription::IMergeSubscription() = default;

IMergeSubscription::IMergeSubscription(const IMergeSubscription& other) = default;

IMergeSubscription& IMergeSubscription::operator=(const IMergeSubscription& other) = default;

IMergeSubscription::~IMergeSubscription() = default;

}  // namespace QUIL::DataProvider::Instrument
