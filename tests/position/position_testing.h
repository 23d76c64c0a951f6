// For the position merger tests: a GoogleMock symbol subscription and readable renderings of strings,
// positions and what the mix merger recorded.
//
//   StrictMock<MockSymbolSubscription> acme;
//   EXPECT_CALL(acme, GetSymbol()).WillOnce(ReturnRef(symbol));
//   EXPECT_CALL(acme, MergeData(ResultOf(RenderPositions, "LAST:(1,2)"), target)).WillOnce(Return(S_OK));
#ifndef QUIL_TESTS_POSITION_POSITION_TESTING_H
#define QUIL_TESTS_POSITION_POSITION_TESTING_H

#include <gmock/gmock.h>

#include <list>
#include <map>
#include <ostream>
#include <string>

#include "quil/mix_elements_merger.h"

// Symbols and fields in the tests are ASCII.
inline std::string Narrow(const CSmartString& text) {
    std::string narrow;
    for (std::size_t i = 0; i < text.Length(); ++i) {
        narrow += static_cast<char>(text[i]);
    }
    return narrow;
}

inline void PrintTo(const CSmartString& text, std::ostream* out) {
    *out << '"' << Narrow(text) << '"';
}

namespace QUIL::DataProvider::Instrument {

inline void PrintTo(const CPosition& position, std::ostream* out) {
    *out << '(' << position.GetRow() << ',' << position.GetCol() << ')';
}

inline std::string Render(const std::list<CPosition>& positions) {
    std::string text;
    for (const CPosition& position : positions) {
        text += '(' + std::to_string(position.GetRow()) + ',' + std::to_string(position.GetCol()) + ')';
    }
    return text;
}

// "BID:(3,3) LAST:(1,2)(4,2)": each field in key order with its positions in list order.
inline std::string RenderPositions(const std::map<CSmartString, std::list<CPosition>>& fields) {
    std::string text;
    for (const auto& [field, positions] : fields) {
        text += (text.empty() ? "" : " ") + Narrow(field) + ':' + Render(positions);
    }
    return text;
}

// The positions recorded for the pair, or "none" when GetSymbolFieldPositions finds nothing.
inline std::string PositionsOf(CMixElementsMerger& merger, const CSmartString& symbol,
                               const CSmartString& field) {
    std::list<CPosition> positions;
    return merger.GetSymbolFieldPositions(symbol, field, positions) == S_OK ? Render(positions) : "none";
}

class MockSymbolSubscription : public IMergeSymbolSubscription {
public:
    MOCK_METHOD(void, GetFieldValues, ((std::map<CSmartString, Variant>**)), (override));
    MOCK_METHOD(const CSmartString&, GetSymbol, (), (override));
    MOCK_METHOD(HRESULT, MergeData, ((std::map<CSmartString, std::list<CPosition>>&), SAFEARRAY*),
                (override));
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_TESTS_POSITION_POSITION_TESTING_H
