/*
 * Tests how MergeMixData walks a list of subscriptions, asks each for its symbol, looks up the
 * positions recorded for it and hands them over with the target array. Strict mocks make any
 * unexpected call a test failure, so a missing expectation is itself a check. The walk ends at the
 * first result other than S_OK, and that result becomes the result of the whole call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "position_testing.h"
#include "quil/mix_elements_merger.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using testing::_;
using testing::InSequence;
using testing::Invoke;
using testing::ResultOf;
using testing::Return;
using testing::ReturnRef;
using testing::StrictMock;

// The safe array only passes through the merger: any distinct address serves.
struct TargetArray {
    // The bytes are never read as a SAFEARRAY; the alignment only keeps the cast pointer well
    // aligned for the type.
    alignas(16) unsigned char storage[32] = {};
    SAFEARRAY* get() { return reinterpret_cast<SAFEARRAY*>(storage); }
};

// ACME's fields at two rows, MSFT's at one.
CMixElementsMerger QuoteMerger() {
    // Positions are row then column: LAST sits in column 2 and BID in column 3, so a swapped pair
    // would show in the rendered text.
    CMixElementsMerger merger;
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 1, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"LAST", 4, 2);
    merger.AddSymbolFieldPositions(L"ACME", L"BID", 1, 3);
    merger.AddSymbolFieldPositions(L"MSFT", L"LAST", 2, 2);
    return merger;
}

TEST(MergeMixDataTest, HandsEachSubscriptionItsPositionsInListOrder) {
    CMixElementsMerger merger = QuoteMerger();
    TargetArray target;
    const CSmartString acme(L"ACME");
    const CSmartString blank(L"BLANK_SYMB");
    const CSmartString msft(L"MSFT@XNAS");
    StrictMock<MockSymbolSubscription> first;
    StrictMock<MockSymbolSubscription> second;
    StrictMock<MockSymbolSubscription> third;
    {
        // Puts the calls on all three mocks into one sequence, so a merger that first collected
        // the symbols and merged afterwards would fail.
        InSequence order;
        EXPECT_CALL(first, GetSymbol()).WillOnce(ReturnRef(acme));
        // ResultOf renders the map argument to text and compares that. BID comes before LAST
        // although it was recorded later, because the map is ordered by field name, while the
        // positions inside a field keep their recorded order.
        EXPECT_CALL(first, MergeData(ResultOf(RenderPositions, "BID:(1,3) LAST:(1,2)(4,2)"), target.get()))
            .WillOnce(Return(S_OK));
        // The blank subscription is asked for its symbol and then passed over; a MergeData call on
        // it would break the strict mock.
        EXPECT_CALL(second, GetSymbol()).WillOnce(ReturnRef(blank));
        // Only MSFT is recorded, so this listing is found through the part before the '@'.
        EXPECT_CALL(third, GetSymbol()).WillOnce(ReturnRef(msft));
        EXPECT_CALL(third, MergeData(ResultOf(RenderPositions, "LAST:(2,2)"), target.get()))
            .WillOnce(Return(S_OK));
    }
    std::list<IMergeSymbolSubscription*> subscriptions{&first, &second, &third};
    EXPECT_EQ(merger.MergeMixData(target.get(), subscriptions), S_OK);
}

TEST(MergeMixDataTest, ResolvesTheSymbolOrFailsTheCall) {
    // The lookup tries the whole symbol first and then, if it contains '@', once more with the
    // text before the first one. ACME@A@B is therefore cut to ACME and never tried as ACME@A. An
    // empty prefix is looked up like any other symbol, so "@XEX1" succeeds only where the empty
    // symbol was recorded.
    const struct {
        const char* name;
        std::vector<const wchar_t*> recorded;
        const wchar_t* symbol;
        std::optional<std::string> positions;  // what MergeData receives; none: the call ends with E_FAIL
    } kCases[] = {
        {"recorded", {L"ACME"}, L"ACME", "LAST:(0,0)"},
        {"suffix after '@'", {L"ACME"}, L"ACME@XEX1", "LAST:(0,0)"},
        {"empty suffix", {L"ACME"}, L"ACME@", "LAST:(0,0)"},
        {"exact match first", {L"ACME", L"ACME@XEX1"}, L"ACME@XEX1", "LAST:(1,0)"},
        {"cut at the first '@'", {L"ACME@A"}, L"ACME@A@B", std::nullopt},
        {"cut at the first '@', prefix recorded", {L"ACME", L"ACME@A"}, L"ACME@A@B", "LAST:(0,0)"},
        {"not recorded, no '@'", {L"ACME"}, L"MSFT", std::nullopt},
        {"prefix not recorded", {L"ACME"}, L"MSFT@XNAS", std::nullopt},
        {"leading '@', no empty symbol", {L"ACME"}, L"@XEX1", std::nullopt},
        {"leading '@', empty symbol recorded", {L"ACME", L""}, L"@XEX1", "LAST:(1,0)"},
        {"empty symbol not recorded", {L"ACME"}, L"", std::nullopt},
        {"empty symbol recorded", {L""}, L"", "LAST:(0,0)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CMixElementsMerger merger;
        long row = 0;
        for (const wchar_t* recorded : c.recorded) {
            // Each recorded symbol gets its own row, so the expected position tells which entry
            // matched. With ACME in row 0 and ACME@XEX1 in row 1, "LAST:(1,0)" proves that the
            // exact match won.
            merger.AddSymbolFieldPositions(recorded, L"LAST", row++, 0);
        }
        TargetArray target;
        const CSmartString symbol(c.symbol);
        StrictMock<MockSymbolSubscription> subscription;
        EXPECT_CALL(subscription, GetSymbol()).WillOnce(ReturnRef(symbol));
        // Without expected positions no MergeData expectation is set, so the strict mock also
        // proves that a failed lookup never reaches the subscription.
        if (c.positions) {
            EXPECT_CALL(subscription, MergeData(ResultOf(RenderPositions, *c.positions), target.get()))
                .WillOnce(Return(S_OK));
        }
        std::list<IMergeSymbolSubscription*> subscriptions{&subscription};
        EXPECT_EQ(merger.MergeMixData(target.get(), subscriptions), c.positions ? S_OK : E_FAIL);
    }
}

TEST(MergeMixDataTest, StopsAtTheFirstFailure) {
    // S_FALSE is a success code by the COM convention, yet it ends the walk as an error does. A
    // loop that tested with FAILED would go on to the second subscription and break the first
    // case.
    const struct {
        const char* name;
        const wchar_t* symbol;
        std::optional<HRESULT> merged;  // what MergeData returns; none: it is not called
        HRESULT result;
    } kCases[] = {
        {"subscription returns S_FALSE", L"ACME", S_FALSE, S_FALSE},
        {"subscription returns an error", L"ACME", E_INVALIDARG, E_INVALIDARG},
        {"symbol not recorded", L"GOOG", std::nullopt, E_FAIL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CMixElementsMerger merger = QuoteMerger();
        TargetArray target;
        const CSmartString symbol(c.symbol);
        StrictMock<MockSymbolSubscription> failing;
        StrictMock<MockSymbolSubscription> later;  // expects no call at all
        EXPECT_CALL(failing, GetSymbol()).WillOnce(ReturnRef(symbol));
        if (c.merged) {
            EXPECT_CALL(failing, MergeData(_, target.get())).WillOnce(Return(*c.merged));
        }
        std::list<IMergeSymbolSubscription*> subscriptions{&failing, &later};
        EXPECT_EQ(merger.MergeMixData(target.get(), subscriptions), c.result);
    }
}

TEST(MergeMixDataTest, CallsNothingOnAnEmptyMerger) {
    CMixElementsMerger merger;
    TargetArray target;
    StrictMock<MockSymbolSubscription> first;
    StrictMock<MockSymbolSubscription> second;
    std::list<IMergeSymbolSubscription*> subscriptions{&first, &second};
    // With nothing recorded the call succeeds before any symbol is asked for. If the walk started,
    // GetSymbol would break the strict mocks.
    EXPECT_EQ(merger.MergeMixData(target.get(), subscriptions), S_OK);
}

TEST(MergeMixDataTest, SkipsBlankSubscriptions) {
    CMixElementsMerger merger = QuoteMerger();
    TargetArray target;
    const CSmartString blank("BLANK_SYMB");
    StrictMock<MockSymbolSubscription> first;
    StrictMock<MockSymbolSubscription> second;
    EXPECT_CALL(first, GetSymbol()).WillOnce(ReturnRef(blank));
    EXPECT_CALL(second, GetSymbol()).WillOnce(ReturnRef(blank));
    std::list<IMergeSymbolSubscription*> subscriptions{&first, &second};
    // BLANK_SYMB is not recorded in the merger, so it has to be recognised before the lookup;
    // otherwise the first subscription would end the call with E_FAIL.
    EXPECT_EQ(merger.MergeMixData(target.get(), subscriptions), S_OK);
}

TEST(MergeMixDataTest, PassesTheMergersOwnPositions) {
    CMixElementsMerger merger = QuoteMerger();
    TargetArray target;
    const CSmartString listing(L"MSFT@XNAS");
    StrictMock<MockSymbolSubscription> subscription;
    EXPECT_CALL(subscription, GetSymbol()).WillOnce(ReturnRef(listing));
    EXPECT_CALL(subscription, MergeData(_, target.get()))
        .WillOnce(Invoke([](std::map<CSmartString, std::list<CPosition>>& positions, SAFEARRAY*) {
            // The map arrives by reference and belongs to the merger, so what a subscription adds
            // stays there. The lookup below finds (8,8) behind the recorded (2,2), under MSFT and
            // not under the listing's full name.
            positions[L"LAST"].emplace_back(8, 8);
            return S_OK;
        }));
    std::list<IMergeSymbolSubscription*> subscriptions{&subscription};
    EXPECT_EQ(merger.MergeMixData(target.get(), subscriptions), S_OK);

    std::list<CPosition> positions;
    ASSERT_EQ(merger.GetSymbolFieldPositions(L"MSFT", L"LAST", positions), S_OK);
    EXPECT_EQ(Render(positions), "(2,2)(8,8)");
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
