// The index lists of a request's symbols and fields, and its distinct symbols.
#include "quil/narq_elements_merger.h"

#include <list>
#include <utility>

namespace QUIL::DataProvider::Instrument {
namespace {

// Appends to each string's list its position in strings plus first.
void AppendIndexes(const CSmartStringList& strings, int first, CNARQElementsMerger::IndexMap& indexes) {
    int index = first;
    for (const CSmartString& text : strings) {
        indexes.try_emplace(text).first->second.push_back(index++);
    }
}

// Numbers symbols from first into indexes, and lists each symbol at its first occurrence in unique.
void NumberSymbols(const CSmartStringList& symbols, int first, CNARQElementsMerger::IndexMap& indexes,
                   CSmartStringList& unique) {
    int index = first;
    for (const CSmartString& symbol : symbols) {
        std::list<int>& numbers = indexes.try_emplace(symbol).first->second;
        numbers.push_back(index++);
        if (numbers.size() == 1) {
            unique.push_back(symbol);
        }
    }
}

}  // namespace

CNARQElementsMerger::CNARQElementsMerger() : m_bSymbolsFromOne(false) {}

CNARQElementsMerger::CNARQElementsMerger(const CNARQElementsMerger& other) = default;

CNARQElementsMerger& CNARQElementsMerger::operator=(const CNARQElementsMerger& other) = default;

CNARQElementsMerger::~CNARQElementsMerger() = default;

// The operations build the new lists apart and move them in with operations that cannot throw, so that a
// failed allocation leaves the merger as it was.
void CNARQElementsMerger::Initialize(const CSmartStringList& symbols, const CSmartStringList& fields,
                                     bool fieldsFromOne, bool /*ignored*/, bool symbolsFromOne,
                                     const SIZE& /*area*/) {
    IndexMap fieldIndexes = m_fieldIndexes;
    AppendIndexes(fields, fieldsFromOne ? 1 : 0, fieldIndexes);
    IndexMap symbolIndexes;
    CSmartStringList uniqueSymbols;
    NumberSymbols(symbols, symbolsFromOne ? 1 : 0, symbolIndexes, uniqueSymbols);
    m_bSymbolsFromOne = symbolsFromOne;
    m_symbolIndexes.swap(symbolIndexes);
    m_uniqueSymbols = std::move(uniqueSymbols);
    m_fieldIndexes.swap(fieldIndexes);
}

void CNARQElementsMerger::ResetSymbols(const CSmartStringList& symbols) {
    IndexMap symbolIndexes;
    CSmartStringList uniqueSymbols;
    NumberSymbols(symbols, m_bSymbolsFromOne ? 1 : 0, symbolIndexes, uniqueSymbols);
    m_symbolIndexes.swap(symbolIndexes);
    m_uniqueSymbols = std::move(uniqueSymbols);
}

CSmartStringList& CNARQElementsMerger::GetMergerUniqueSymbolList() {
    return m_uniqueSymbols;
}

const CNARQElementsMerger::IndexMap& CNARQElementsMerger::GetSymbolIndexes() const {
    return m_symbolIndexes;
}

const CNARQElementsMerger::IndexMap& CNARQElementsMerger::GetFieldIndexes() const {
    return m_fieldIndexes;
}

}  // namespace QUIL::DataProvider::Instrument
