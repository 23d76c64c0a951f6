// CMixElementsMerger: records at which table positions each symbol and field of a snapshot table sit, and
// hands each per-symbol subscription its positions; IMergeSymbolSubscription: that subscription, one per
// subscribed symbol, implemented by the caller.
//
//   using namespace QUIL::DataProvider::Instrument;
//   CMixElementsMerger merger;
//   merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
//   merger.AddSymbolFieldPositions(L"ACME", L"LAST", 4, 2);
//   std::list<IMergeSymbolSubscription*> subscriptions{&acme};  // acme's symbol: "ACME" or "ACME@XEX1"
//   HRESULT result = merger.MergeMixData(target, subscriptions);  // acme writes LAST at (1, 2) and (4, 2)
//
// The merger calls the first three operations of a subscription and never deletes one. Not thread-safe.
#ifndef QUIL_MIX_ELEMENTS_MERGER_H
#define QUIL_MIX_ELEMENTS_MERGER_H

#include <list>
#include <map>
#include <utility>

#include "quil/elements_merger.h"
#include "quil/export.h"
#include "quil/platform.h"
#include "quil/position.h"
#include "quil/smart_string.h"
#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {

class QUIL_API IMergeSymbolSubscription {
public:
    // Stores the address of the subscription's own map from field to value (not a copy) in *values; the
    // map stays valid for the rest of the merger's call, which may empty it.
    virtual void GetFieldValues(std::map<CSmartString, Variant>** values) = 0;
    // The subscribed symbol.
    virtual const CSmartString& GetSymbol() = 0;
    // Writes the subscription's values at the given positions of each field into target. positions is
    // the merger's own map. Returns S_OK on success; anything else is a failure the merger hands back.
    virtual HRESULT MergeData(std::map<CSmartString, std::list<CPosition>>& positions, SAFEARRAY* target) = 0;
    virtual ~IMergeSymbolSubscription();
};

class QUIL_API CMixElementsMerger : public CElementsMerger {
public:
    CMixElementsMerger();
    // area is not used.
    explicit CMixElementsMerger(const SIZE& area);
    CMixElementsMerger(const CMixElementsMerger& other);
    CMixElementsMerger& operator=(const CMixElementsMerger& other);
    ~CMixElementsMerger() override;

    // Records (row, col) for the pair, at the end of its list, unless the list already holds it. Positions
    // hold 32-bit rows and columns.
    void AddSymbolFieldPositions(const CSmartString& symbol, const CSmartString& field, long row, long col);
    // Replaces the contents of positions with the pair's positions, in the order they were recorded.
    // S_FALSE, leaving positions untouched, when the pair was never recorded.
    HRESULT GetSymbolFieldPositions(const CSmartString& symbol, const CSmartString& field,
                                    std::list<CPosition>& positions);

    // Sets values[(row, col)] to a copy of the subscription's value of each field, at each position
    // recorded for it (a later field in key order overwrites an earlier one at the same position). The
    // subscription's symbol and fields are recorded, without positions, when they were not. With consume,
    // the subscription's value map is emptied afterwards. Always S_OK; a failed copy throws VariantError.
    HRESULT GetValuesAndPositionForSymbol(IMergeSymbolSubscription* subscription,
                                          std::map<std::pair<long, long>, Variant>& values, bool consume);

    // Calls MergeData of every subscription, in list order, with the positions of its symbol ("SYM@suffix"
    // falls back to "SYM"); "BLANK_SYMB" subscriptions are skipped. S_OK at once when nothing is recorded;
    // E_FAIL for a symbol that is not recorded; a subscription's failure is returned as it is. Either
    // failure stops the walk.
    HRESULT MergeMixData(SAFEARRAY* target, std::list<IMergeSymbolSubscription*>& subscriptions);

private:
    using FieldPositions = std::map<CSmartString, std::list<CPosition>>;

    // The positions recorded for symbol, else for its part before the first '@'; null when neither is.
    FieldPositions* FindFieldPositions(const CSmartString& symbol);

    std::map<CSmartString, FieldPositions> m_symbolFieldPositions;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_MIX_ELEMENTS_MERGER_H
