// CElementsMerger: the base of the snapshot mergers; IMergeSubscription: the caller's subscription object
// that a streaming merger is bound to.
//
//   using namespace QUIL::DataProvider::Instrument;
//   SIZE area{0, 0};
//   if (CElementsMerger::NeedToLimitDisplayArea(area)) { ... }  // false: no area was asked for
//
//   class CQuoteStream : public IMergeSubscription { ... };  // implemented by the caller
//
// The library never calls an operation of an IMergeSubscription and never deletes one: the caller owns it.
#ifndef QUIL_ELEMENTS_MERGER_H
#define QUIL_ELEMENTS_MERGER_H

#include "quil/export.h"
#include "quil/platform.h"

namespace QUIL::DataProvider::Instrument {

class QUIL_API CElementsMerger {
public:
    CElementsMerger();  // not a partial table
    CElementsMerger(const CElementsMerger& other);
    CElementsMerger& operator=(const CElementsMerger& other);
    virtual ~CElementsMerger();

    // Does nothing here; a derived merger may react to a detected chain.
    virtual void NotifyChainDetected();

    bool IsPartialTable() const;

    // True unless both the width and the height of area are zero (negative sizes count as not zero).
    static bool NeedToLimitDisplayArea(const SIZE& area);

protected:
    bool m_bPartialTable;  // the library never sets it
};

// Implemented by the caller; the library only keeps pointers to it. Abstract: the destructor is pure, and
// does nothing.
class QUIL_API IMergeSubscription {
public:
    IMergeSubscription();
    IMergeSubscription(const IMergeSubscription& other);
    IMergeSubscription& operator=(const IMergeSubscription& other);
    virtual ~IMergeSubscription() = 0;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_ELEMENTS_MERGER_H
