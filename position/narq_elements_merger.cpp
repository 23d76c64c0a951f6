// The index lists of a request's symbols and fields, and its distinct symbols.
#include "quil/narq_elements_merger.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// Appends to each string's list its position in strings plus first.
void AppendIndexes(const CSmartStringList& strings, int first, CNARQElementsMerger::IndexMap& indexes) {
    int index = first;
    for (const CSmartString& text : strings) {
        indexes.try_emplace(text).first->second.push_back(index++);
    }
}

}  // namespace

CNARQElementsMerger::CNARQElementsMerger() : m_bSymbolsFromOne(false) {}

CNARQElementsMerger::CNARQElementsMerger(const CNARQElementsMerger& other) = default;

CNARQElementsMerger& CNARQElementsMerger::operator=(const CNARQElementsMerger& other) = default;

CNARQElementsMerger::~CNARQElementsMerger() = default;

void CNARQElementsMerger::Initialize(const CSmartStringList& symbols, const CSmartStringList& fields,
                                     bool fieldsFromOne, bool /*ignored*/, bool symbolsFromOne,
                                     const SIZE& /*area*/) {
    m_bSymbolsFromOne = symbolsFromOne;
    ResetSymbols(symbols);
    AppendIndexes(fields, fieldsFromOne ? 1 : 0, m_fieldIndexes);
}

void CNARQElementsMerger::ResetSymbols(const CSmartStringList& symbols) {
    m_symbolIndexes.clear();
    m_uniqueSymbols.clear();
    int index = m_bSymbolsFromOne ? 1 : 0;
    for (const CSmartString& symbol : symbols) {
        std::list<int>& indexes = m_symbolIndexes.try_emplace(symbol).first->second;
        indexes.push_back(index++);
        if (indexes.size() == 1) {
            m_uniqueSymbols.push_back(symbol);
        }
    }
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
