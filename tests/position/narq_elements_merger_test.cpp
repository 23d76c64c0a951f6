/*
 * Tests the merger that numbers requested symbols and fields by their place in the request, along
 * with the stream variant that also carries a subscription pointer. Initialize sets the numbering
 * bases and fills the indexes; ResetSymbols later renumbers the symbols alone, from the base kept
 * since then. Index maps and unique lists are rendered to short texts for comparison. The stream
 * merger only borrows its subscription, so the subscription has to outlive the mergers pointing to
 * it.
 */
#include "quil/narq_elements_merger.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "position_testing.h"

namespace QUIL::DataProvider::Instrument {
namespace {

CSmartStringList List(std::initializer_list<const wchar_t*> texts) {
    CSmartStringList list;
    for (const wchar_t* text : texts) {
        list.push_back(text);
    }
    return list;
}

// "A:1,3 B:2" in key order.
std::string Render(const CNARQElementsMerger::IndexMap& indexes) {
    std::string text;
    for (const auto& [key, numbers] : indexes) {
        text += (text.empty() ? "" : " ") + Narrow(key) + ':';
        // Empty for the first number and a comma afterwards, so a key with 1 and 3 renders as
        // "A:1,3".
        const char* separator = "";
        for (const int number : numbers) {
            text += separator + std::to_string(number);
            separator = ",";
        }
    }
    return text;
}

std::string Render(const CSmartStringList& list) {
    std::string text;
    for (const CSmartString& item : list) {
        text += (text.empty() ? "" : " ") + Narrow(item);
    }
    return text;
}

constexpr SIZE kNoArea{0, 0};

TEST(NARQElementsMergerTest, NumbersSymbolsAndFieldsFromTheirOwnBases) {
    // A number is the place in the request plus a base of 0 or 1. A, B, A counted from one gives A
    // the numbers 1 and 3 and B the number 2. The unique list keeps the order of first appearance,
    // so B, A, B, B yields "B A", whereas the index map is sorted by key.
    const struct {
        const char* name;
        std::initializer_list<const wchar_t*> symbols;
        std::initializer_list<const wchar_t*> fields;
        bool fieldsFromOne;
        bool symbolsFromOne;
        const char* symbolIndexes;
        const char* fieldIndexes;
        const char* unique;
    } kCases[] = {
        {"symbols from one", {L"A", L"B", L"A"}, {L"F", L"G"}, false, true, "A:1,3 B:2", "F:0 G:1", "A B"},
        {"fields from one", {L"A", L"B", L"A"}, {L"F", L"G"}, true, false, "A:0,2 B:1", "F:1 G:2", "A B"},
        {"both from one", {L"A"}, {L"F", L"F"}, true, true, "A:1", "F:1,2", "A"},
        {"distinct in request order", {L"B", L"A", L"B", L"B"}, {}, false, false, "A:1 B:0,2,3", "", "B A"},
        {"no symbols", {}, {L"F"}, false, true, "", "F:0", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CNARQElementsMerger merger;
        // The two base flags are the third and fifth arguments with another bool between them, and
        // a swap would compile. The first two cases set only one of them each, so they would catch
        // it.
        merger.Initialize(List(c.symbols), List(c.fields), c.fieldsFromOne, true, c.symbolsFromOne, kNoArea);
        EXPECT_EQ(Render(merger.GetSymbolIndexes()), c.symbolIndexes);
        EXPECT_EQ(Render(merger.GetFieldIndexes()), c.fieldIndexes);
        EXPECT_EQ(Render(merger.GetMergerUniqueSymbolList()), c.unique);
    }
}

TEST(NARQElementsMergerTest, ResetSymbolsReplacesOnlyTheSymbols) {
    CNARQElementsMerger merger;
    merger.Initialize(List({L"A", L"B"}), List({L"F", L"G"}), false, false, true, kNoArea);
    // Numbering restarts from the base given to Initialize, here one: C, A, C become 1, 2, 3. The
    // old symbols vanish and the fields stay as they were.
    merger.ResetSymbols(List({L"C", L"A", L"C"}));
    EXPECT_EQ(Render(merger.GetSymbolIndexes()), "A:2 C:1,3");
    EXPECT_EQ(Render(merger.GetMergerUniqueSymbolList()), "C A");
    EXPECT_EQ(Render(merger.GetFieldIndexes()), "F:0 G:1");

    CNARQElementsMerger fresh;
    // Without an earlier Initialize the symbols are numbered from zero.
    fresh.ResetSymbols(List({L"A", L"B"}));
    EXPECT_EQ(Render(fresh.GetSymbolIndexes()), "A:0 B:1");
    // An empty request is valid and clears both the indexes and the unique list.
    fresh.ResetSymbols(List({}));
    EXPECT_EQ(Render(fresh.GetSymbolIndexes()), "");
    EXPECT_EQ(Render(fresh.GetMergerUniqueSymbolList()), "");
}

TEST(NARQElementsMergerTest, SecondInitializeAppendsFieldNumbers) {
    CNARQElementsMerger merger;
    merger.Initialize(List({L"A"}), List({L"F", L"G"}), false, false, false, kNoArea);
    merger.Initialize(List({L"B"}), List({L"F", L"G"}), false, false, false, kNoArea);
    // A second Initialize replaces the symbols but adds to the fields, with no check for repeats,
    // so F holds 0 twice. Code that reuses a merger for new symbols with the same fields should
    // call ResetSymbols.
    EXPECT_EQ(Render(merger.GetFieldIndexes()), "F:0,0 G:1,1");
    EXPECT_EQ(Render(merger.GetSymbolIndexes()), "B:0");
}

TEST(NARQElementsMergerTest, UniqueSymbolListIsTheMemberItself) {
    CNARQElementsMerger merger;
    merger.ResetSymbols(List({L"A"}));
    // The getter returns a reference, so the caller's change lands in the merger. Z then has no
    // index number, and the two stay out of step until ResetSymbols rebuilds both.
    merger.GetMergerUniqueSymbolList().push_back(L"Z");
    EXPECT_EQ(Render(merger.GetMergerUniqueSymbolList()), "A Z");
    EXPECT_EQ(Render(merger.GetSymbolIndexes()), "A:0");
    merger.ResetSymbols(List({L"B"}));
    EXPECT_EQ(Render(merger.GetMergerUniqueSymbolList()), "B");
}

TEST(NARQElementsMergerTest, CopiesCarryIndexesListAndBase) {
    CNARQElementsMerger source;
    source.Initialize(List({L"A", L"B", L"A"}), List({L"F"}), false, false, true, kNoArea);

    CNARQElementsMerger copy(source);
    CNARQElementsMerger assigned;
    // Starts with other symbols, fields and a zero base, so anything left over after the
    // assignment would show in the texts below.
    assigned.Initialize(List({L"X"}), List({L"Y"}), false, false, false, kNoArea);
    assigned = source;
    for (CNARQElementsMerger* merger : {&copy, &assigned}) {
        EXPECT_EQ(Render(merger->GetSymbolIndexes()), "A:1,3 B:2");
        EXPECT_EQ(Render(merger->GetFieldIndexes()), "F:0");
        EXPECT_EQ(Render(merger->GetMergerUniqueSymbolList()), "A B");
        EXPECT_FALSE(merger->IsPartialTable());
    }

    copy.ResetSymbols(List({L"C"}));  // numbered from the copied base, without touching the source
    EXPECT_EQ(Render(copy.GetSymbolIndexes()), "C:1");
    EXPECT_EQ(Render(source.GetSymbolIndexes()), "A:1,3 B:2");

    CNARQElementsMerger& self = assigned;
    // Both maps and the list must survive, so the assignment may not clear them before reading.
    assigned = self;
    EXPECT_EQ(Render(assigned.GetSymbolIndexes()), "A:1,3 B:2");
}

// Counts its destruction, so that a test sees the mergers never delete it.
class CountedSubscription : public IMergeSubscription {
public:
    // Takes the counter by reference because it is read after the object is gone; the counter has
    // to outlive the subscription.
    explicit CountedSubscription(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedSubscription() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(NARQStreamElementsMergerTest, CopiesShareTheSubscriptionAndLeaveItAlone) {
    int destroyed = 0;
    CountedSubscription subscription(destroyed);
    CountedSubscription other(destroyed);
    {
        auto source = std::make_unique<CNARQStreamElementsMerger>(&subscription);
        source->Initialize(List({L"A"}), List({L"F"}), true, false, true, kNoArea);
        CNARQStreamElementsMerger copy(*source);
        // Begins with a different subscription, so the test sees the assignment replace the
        // pointer and not just the indexes.
        CNARQStreamElementsMerger assigned(&other);
        assigned = *source;
        EXPECT_EQ(source->GetSubscription(), &subscription);
        EXPECT_EQ(copy.GetSubscription(), &subscription);
        EXPECT_EQ(assigned.GetSubscription(), &subscription);
        EXPECT_EQ(Render(copy.GetSymbolIndexes()), "A:1");
        EXPECT_EQ(Render(assigned.GetFieldIndexes()), "F:1");

        // Hands the merger to a pointer of its base type, so the reset below deletes it through
        // that base, which is well defined only with a virtual destructor.
        std::unique_ptr<CElementsMerger> base = std::move(source);
        base->NotifyChainDetected();
        base.reset();  // through the base: the whole merger goes, the subscription stays
        EXPECT_EQ(copy.GetSubscription(), &subscription);
    }
    // Both subscriptions are local objects that are still alive here, so a count above zero could
    // only come from a merger deleting one of them.
    EXPECT_EQ(destroyed, 0);
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
