/*
 * Tests how CMixElementsMerger takes a subscription's field values and writes each one at the
 * positions recorded for its symbol and field. A test records positions, hands over values through
 * a mocked subscription, and compares the resulting position map as rendered text. The last
 * argument of the call decides whether the subscription's own map is emptied afterwards. The
 * remaining tests cover symbols without positions, a subscription without values, and a copy that
 * fails midway.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <utility>

#include "position_testing.h"
#include "quil/mix_elements_merger.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using testing::InSequence;
using testing::ReturnRef;
using testing::SetArgPointee;
using testing::StrictMock;

using FieldValues = std::map<CSmartString, Variant>;
using PositionValues = std::map<std::pair<long, long>, Variant>;

// "(1,2)=2.5 (4,2)='x'" in key order.
std::string RenderValues(const PositionValues& values) {
    std::string text;
    // The map iterates by row and then column, so the text does not depend on the order in which
    // values were written.
    for (const auto& [key, value] : values) {
        text += (text.empty() ? "" : " ") + ('(' + std::to_string(key.first) + ',' +
                                             std::to_string(key.second) + ")=" + Testing::Render(value));
    }
    return text;
}

std::string RenderFields(const FieldValues& fields) {
    std::string text;
    for (const auto& [field, value] : fields) {
        text += (text.empty() ? "" : " ") + Narrow(field) + '=' + Testing::Render(value);
    }
    return text;
}

// A subscription that hands over fields (slot 0) and then its symbol (slot 1), once each, in that order.
class SymbolSubscription {
public:
    SymbolSubscription(const wchar_t* symbol, FieldValues fields)
        : m_symbol(symbol), m_fields(std::move(fields)) {
        // The sequence object may go at the end of the constructor: the expectations made while it
        // lives stay ordered.
        InSequence order;
        // The merger receives the address of m_fields itself, so whatever it consumes shows up in
        // Fields(). This object must therefore outlive the call.
        EXPECT_CALL(m_mock, GetFieldValues(testing::_)).WillOnce(SetArgPointee<0>(&m_fields));
        EXPECT_CALL(m_mock, GetSymbol()).WillOnce(ReturnRef(m_symbol));
    }
    IMergeSymbolSubscription* get() { return &m_mock; }
    const FieldValues& Fields() const { return m_fields; }

private:
    CSmartString m_symbol;
    FieldValues m_fields;
    // Being strict, the mock fails the test on a call without an expectation, such as MergeData.
    // Declared last, it is destroyed before the symbol and fields its actions refer to.
    StrictMock<MockSymbolSubscription> m_mock;
};

TEST(SymbolValuesTest, SetsEveryRecordedPositionOfEachField) {
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 4, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"BID", 3, 3);
    // Another symbol's position for the same field: (9,2) must not appear in the result.
    merger.AddSymbolFieldPositions(L"MSFT", L"LAST", 9, 2);
    SymbolSubscription acme(L"ACME", {{L"BID", 1.5}, {L"LAST", 2.5}, {L"VOLUME", L"n/a"}});
    PositionValues values;
    // One old value sits at a recorded position and is replaced; the other, at (0,0), has no field
    // and must stay.
    values[{4, 2}] = Variant(L"old");
    values[{0, 0}] = Variant(L"kept");

    EXPECT_EQ(merger.GetValuesAndPositionForSymbol(acme.get(), values, false), S_OK);
    EXPECT_EQ(RenderValues(values), "(0,0)='kept' (1,2)=2.5 (3,3)=1.5 (4,2)=2.5");
    EXPECT_EQ(RenderFields(acme.Fields()), "BID=1.5 LAST=2.5 VOLUME='n/a'");
    EXPECT_EQ(PositionsOf(merger, L"ACME", L"VOLUME"), "");  // now recorded, without positions
}

TEST(SymbolValuesTest, FieldLaterInKeyOrderWinsASharedPosition) {
    CMixElementsMerger merger;
    // BID is recorded first but comes second in key order. ASK writes 10 at (1,1), then BID
    // overwrites it with 9, so the order of recording plays no part.
    merger.AddSymbolFieldPositions(L"ACME", L"BID", 1, 1);
    merger.AddSymbolFieldPositions(L"ACME", L"ASK", 1, 1);
    SymbolSubscription acme(L"ACME", {{L"ASK", 10.0}, {L"BID", 9.0}});
    PositionValues values;
    merger.GetValuesAndPositionForSymbol(acme.get(), values, false);
    EXPECT_EQ(RenderValues(values), "(1,1)=9");
}

TEST(SymbolValuesTest, ConsumeEmptiesTheSubscriptionsValues) {
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
    SymbolSubscription acme(L"ACME", {{L"LAST", 2.5}, {L"VOLUME", 100}});
    PositionValues values;
    EXPECT_EQ(merger.GetValuesAndPositionForSymbol(acme.get(), values, true), S_OK);
    EXPECT_EQ(RenderValues(values), "(1,2)=2.5");
    EXPECT_TRUE(acme.Fields().empty());  // the field without positions is consumed too
}

TEST(SymbolValuesTest, UnrecordedSymbolIsRecordedWithoutPositions) {
    CMixElementsMerger merger;
    SymbolSubscription fresh(L"NEW", {{L"LAST", 1.0}});
    PositionValues values;
    // With no positions recorded for NEW, this value must come through unchanged.
    values[{1, 1}] = Variant(5.0);
    EXPECT_EQ(merger.GetValuesAndPositionForSymbol(fresh.get(), values, false), S_OK);
    EXPECT_EQ(RenderValues(values), "(1,1)=5");
    EXPECT_EQ(PositionsOf(merger, L"NEW", L"LAST"), "");

    // The merger is no longer empty, so an unrecorded symbol now fails the merge.
    const CSmartString other(L"OTHER");
    StrictMock<MockSymbolSubscription> unrecorded;
    // Only GetSymbol is expected, so the merge has to fail before any MergeData call, and the null
    // target is never handed on.
    EXPECT_CALL(unrecorded, GetSymbol()).WillOnce(ReturnRef(other));
    std::list<IMergeSymbolSubscription*> subscriptions{&unrecorded};
    EXPECT_EQ(merger.MergeMixData(nullptr, subscriptions), E_FAIL);
}

TEST(SymbolValuesTest, SubscriptionWithoutAValueMapContributesNothing) {
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
    const CSmartString symbol(L"MSFT");
    StrictMock<MockSymbolSubscription> subscription;
    {
        InSequence order;
        EXPECT_CALL(subscription, GetFieldValues(testing::_));  // leaves the pointer as it found it
        EXPECT_CALL(subscription, GetSymbol()).WillOnce(ReturnRef(symbol));
    }
    PositionValues values;
    EXPECT_EQ(merger.GetValuesAndPositionForSymbol(&subscription, values, true), S_OK);
    EXPECT_TRUE(values.empty());
    std::list<CPosition> positions;
    // S_FALSE shows that MSFT was not recorded, unlike a symbol that arrives with values, which is
    // recorded with an empty list of positions.
    EXPECT_EQ(merger.GetSymbolFieldPositions(L"MSFT", L"LAST", positions), S_FALSE);
}

#if QUIL_STANDIN_PLATFORM
TEST(SymbolValuesTest, FailedCopyKeepsWhatWasSetAndTheSubscriptionsValues) {
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"BID", 1, 1);
    merger.AddSymbolFieldPositions(L"ACME", L"NAME", 2, 2);
    SymbolSubscription acme(L"ACME", {{L"BID", 9.0}, {L"NAME", L"International"}});
    PositionValues values;
    // Armed only after the setup, so that the next platform string allocation is the one that
    // fails. BID holds a number and is written first without needing one; copying the text of NAME
    // then hits the failure.
    ArmStringAllocationFailure(1);
    EXPECT_THROW(merger.GetValuesAndPositionForSymbol(acme.get(), values, true), VariantError);
    ArmStringAllocationFailure(0);
    // The failed entry is left holding the failure, as every failed cell copy is.
    EXPECT_EQ(RenderValues(values), "(1,1)=9 (2,2)=err:0x8007000e");
    // Consuming was requested, yet both fields remain, because the values are given up only once
    // the copies have succeeded. The caller can therefore collect them again.
    EXPECT_EQ(RenderFields(acme.Fields()), "BID=9 NAME='International'");
}
#endif

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
