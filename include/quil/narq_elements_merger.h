// CNARQElementsMerger: for a request made of a list of symbols and a list of fields, keeps the indexes at
// which each symbol and each field was requested, and the distinct symbols in request order.
// CNARQStreamElementsMerger: the same, bound to the caller's subscription object.
//
//   using namespace QUIL::DataProvider::Instrument;
//   CSmartStringList symbols;  // A, B, A
//   CSmartStringList fields;   // F, G
//   CNARQElementsMerger merger;
//   merger.Initialize(symbols, fields, /*fieldsFromOne=*/false, false, /*symbolsFromOne=*/true, SIZE{0, 0});
//   merger.GetSymbolIndexes();          // A -> {1, 3}, B -> {2}
//   merger.GetFieldIndexes();           // F -> {0}, G -> {1}
//   merger.GetMergerUniqueSymbolList(); // A, B
//
// Not thread-safe.
#ifndef QUIL_NARQ_ELEMENTS_MERGER_H
#define QUIL_NARQ_ELEMENTS_MERGER_H

#include <list>
#include <map>

#include "quil/elements_merger.h"
#include "quil/export.h"
#include "quil/platform.h"
#include "quil/smart_string.h"

namespace QUIL::DataProvider::Instrument {

class QUIL_API CNARQElementsMerger : public CElementsMerger {
public:
    using IndexMap = std::map<CSmartString, std::list<int>>;

    CNARQElementsMerger();
    CNARQElementsMerger(const CNARQElementsMerger& other);
    CNARQElementsMerger& operator=(const CNARQElementsMerger& other);
    ~CNARQElementsMerger() override;

    // Numbers the symbols (from 1 when symbolsFromOne, else from 0) as ResetSymbols does, and appends the
    // numbers of the fields (from 1 when fieldsFromOne, else from 0) to the field indexes, which are not
    // emptied first. ignored and area are not used.
    void Initialize(const CSmartStringList& symbols, const CSmartStringList& fields, bool fieldsFromOne,
                    bool ignored, bool symbolsFromOne, const SIZE& area);
    // Replaces the symbol indexes and the distinct symbols with those of symbols, numbered from the base
    // last given to Initialize (0 before any). The field indexes stay as they are.
    void ResetSymbols(const CSmartStringList& symbols);

    // The distinct symbols, each at its first occurrence: the member itself, which the caller may change
    // until the next ResetSymbols.
    CSmartStringList& GetMergerUniqueSymbolList();
    const IndexMap& GetSymbolIndexes() const;
    const IndexMap& GetFieldIndexes() const;

private:
    IndexMap m_symbolIndexes;
    IndexMap m_fieldIndexes;
    CSmartStringList m_uniqueSymbols;
    bool m_bSymbolsFromOne;
};

// The subscription is the caller's: copies share the pointer, and the merger never calls, releases or
// deletes it.
class QUIL_API CNARQStreamElementsMerger : public CNARQElementsMerger {
public:
    explicit CNARQStreamElementsMerger(IMergeSubscription* subscription);
    CNARQStreamElementsMerger(const CNARQStreamElementsMerger& other);
    CNARQStreamElementsMerger& operator=(const CNARQStreamElementsMerger& other);
    ~CNARQStreamElementsMerger() override;

    // Does nothing.
    void NotifyChainDetected() override;

    IMergeSubscription* GetSubscription() const;

private:
    IMergeSubscription* m_pSubscription;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_NARQ_ELEMENTS_MERGER_H
