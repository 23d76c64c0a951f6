/*
 * Registers tables with a merger, replaces and removes them, and then checks the merger's
 * registry, its own tables and the callers' tables for what changed. The tests call the public
 * methods and look inside through LumvarElementMergerPeer. Tables are shared handles, so comparing
 * two of them asks whether they are the same table, not whether their rows are alike. The tests of
 * the replacement notice also capture debug output, through a sink that DebugLines installs for
 * its lifetime and then puts back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merger_peer.h"
#include "quil/lumvar_element_merger.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Testing::Date;
using Testing::EmptyTable;
using Testing::Table;

// Returns the merger as an unnamed value, so the caller's variable is built in place. No temporary
// copy is destroyed on the way, which would matter because a dying copy empties the tables it
// shares.
CLumvarElementMerger MakeMerger() {
    return CLumvarElementMerger(Tools::NullBlank, true, 0, false, false, 0, 0, false, false);
}

#if QUIL_STANDIN_PLATFORM
// Collects the debug lines written while it lives.
class DebugLines {
public:
    // The sink keeps this object's address, so the object has to stay where it is until the
    // destructor has put the previous sink back; a copy would restore it a second time.
    DebugLines()
        : m_previous(SetOutputDebugStringSink([this](const wchar_t* line) { m_lines.emplace_back(line); })) {}
    ~DebugLines() { SetOutputDebugStringSink(m_previous); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    const std::vector<std::wstring>& Lines() const { return m_lines; }

private:
    // Declared before m_previous, so the list is already built when that member's initializer
    // installs the sink.
    std::vector<std::wstring> m_lines;
    DebugOutputSink m_previous;
};

TEST(ArrayRegistryTest, ReplacingAnIdWritesTheDebugLine) {
    DebugLines debug;
    auto merger = MakeMerger();
    RowTable first = Table({{Date(1)}});
    RowTable second = Table({{Date(2)}});
    EXPECT_EQ(merger.AddArray(first, 7, false), S_OK);
    EXPECT_TRUE(debug.Lines().empty());
    EXPECT_EQ(merger.AddArray(second, 7, true), S_OK);
    // ASSERT stops the test here, since reading Lines()[0] from an empty list would be undefined.
    ASSERT_EQ(debug.Lines().size(), 1u);
    EXPECT_EQ(debug.Lines()[0],
              L"1-32-6 QUIL::DataProvider::Instrument::CLumvarElementMerger::AddArray - [Lumvar]AddArray "
              L"array(Id=7) already exist and will be delete");

    auto& registry = LumvarElementMergerPeer::Registry(merger);
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.at(7)->rows, second);
    EXPECT_TRUE(registry.at(7)->isErrorData);
    EXPECT_EQ(first->size(), 1u);  // the replaced array's table is left as it was
}

TEST(ArrayRegistryTest, NegativeIdStandsForTheNumberOfArrays) {
    DebugLines debug;
    auto merger = MakeMerger();
    RowTable one = Table({{Date(1)}});
    RowTable two = Table({{Date(2)}});
    RowTable three = Table({{Date(3)}});
    merger.AddArray(one, 1, false);
    merger.AddArray(two, 2, false);
    // Two arrays are registered, so -1 becomes id 2, which is taken: the third table replaces the
    // second, the count stays at two and the notice names Id=2.
    EXPECT_EQ(merger.AddArray(three, -1, false), S_OK);
    auto& registry = LumvarElementMergerPeer::Registry(merger);
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.at(2)->rows, three);
    ASSERT_EQ(debug.Lines().size(), 1u);
    EXPECT_NE(debug.Lines()[0].find(L"array(Id=2)"), std::wstring::npos);
}

TEST(ArrayRegistryTest, AFailedIdConversionDropsTheNoticeOnly) {
    DebugLines debug;
    auto merger = MakeMerger();
    RowTable first = Table({{Date(1)}});
    RowTable second = Table({{Date(2)}});
    merger.AddArray(first, 3, false);
    ArmStringAllocationFailure(1);  // the id's text
    EXPECT_EQ(merger.AddArray(second, 3, false), S_OK);
    ArmStringAllocationFailure(0);
    EXPECT_EQ(LumvarElementMergerPeer::Registry(merger).at(3)->rows, second);
    EXPECT_TRUE(debug.Lines().empty());
}
#endif

TEST(ArrayRegistryTest, EmptyHandlesAreRefused) {
    auto merger = MakeMerger();
    RowTable none;
    // The two calls report a null handle with different codes, and the refused table must not
    // leave an entry behind.
    EXPECT_EQ(merger.AddArray(none, 1, false), E_INVALIDARG);
    EXPECT_EQ(merger.CleanTDataArray(none, 1), E_POINTER);
    EXPECT_TRUE(LumvarElementMergerPeer::Registry(merger).empty());
}

TEST(ArrayRegistryTest, CleanTDataArrayCases) {
    const struct {
        const char* what;
        bool tableHasRows;
        int id;
        HRESULT result;
        bool registeredAfter;
        std::size_t rowsAfter;
    } kCases[] = {
        {"a table without rows leaves the registry", false, 5, S_OK, true, 0},
        {"id -1 only empties the table", true, -1, S_OK, true, 0},
        {"an unregistered id keeps the rows", true, 9, S_FALSE, true, 2},
        {"the registered id unregisters and empties", true, 5, S_OK, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto merger = MakeMerger();
        RowTable table = c.tableHasRows ? Table({{Date(1)}, {Date(2)}}) : EmptyTable();
        // Every case registers the table under 5 and then cleans with c.id, so the id 9 case finds
        // nothing, returns S_FALSE and leaves both rows and the entry for 5.
        merger.AddArray(table, 5, false);
        EXPECT_EQ(merger.CleanTDataArray(table, c.id), c.result);
        EXPECT_EQ(LumvarElementMergerPeer::Registry(merger).count(5), c.registeredAfter ? 1u : 0u);
        EXPECT_EQ(table->size(), c.rowsAfter);
    }
}

TEST(ArrayRegistryTest, CleanEverythingUnregistersButKeepsRows) {
    auto merger = MakeMerger();
    RowTable table = Table({{Date(1)}});
    merger.AddArray(table, 1, false);
    EXPECT_EQ(merger.CleanTDataArray(), S_OK);
    EXPECT_TRUE(LumvarElementMergerPeer::Registry(merger).empty());
    EXPECT_EQ(table->size(), 1u);
}

TEST(ArrayRegistryTest, NbOfDataRowsIsDestinationLessHeaderRows) {
    auto merger = MakeMerger();
    EXPECT_EQ(merger.GetNbOfDataRows(), 0);
    RowTable& dest = LumvarElementMergerPeer::DestArray(merger);
    RowTable& header = LumvarElementMergerPeer::HeaderArray(merger);
    // The title rows go into both tables because the count is a plain difference of sizes: 7
    // destination rows less 2 header rows gives 5.
    for (int i = 0; i < 2; ++i) {
        header->push_back(Testing::MakeRow({Variant(L"title")}));
        dest->push_back(header->back());
    }
    for (int i = 0; i < 5; ++i) {
        dest->push_back(Testing::MakeRow({Date(i)}));
    }
    EXPECT_EQ(merger.GetNbOfDataRows(), 5);
    merger.CleanDestArray();
    // Not clamped at zero: with the destination emptied first, 0 - 2 gives -2 until the header is
    // emptied too.
    EXPECT_EQ(merger.GetNbOfDataRows(), -2);
    merger.CleanHeaderArray();
    EXPECT_EQ(merger.GetNbOfDataRows(), 0);
}

TEST(MergerLifetimeTest, CopiesShareTheTablesAndTheRegisteredArrays) {
    auto original = MakeMerger();
    RowTable series = Table({{Date(1)}, {Date(2)}});
    original.AddArray(series, 1, false);
    LumvarElementMergerPeer::DestArray(original)->push_back(series->front());
    LumvarElementMergerPeer::HeaderArray(original)->push_back(Testing::MakeRow({Variant(L"title")}));
    {
        // Lives only to the end of the block, so that its destructor runs while the original is
        // still in use.
        CLumvarElementMerger copy(original);
        EXPECT_EQ(LumvarElementMergerPeer::DestArray(copy), LumvarElementMergerPeer::DestArray(original));
        EXPECT_EQ(LumvarElementMergerPeer::Registry(copy).at(1),
                  LumvarElementMergerPeer::Registry(original).at(1));
    }
    // Destroying the copy emptied the shared tables, not the registered array.
    EXPECT_TRUE(LumvarElementMergerPeer::DestArray(original)->empty());
    EXPECT_TRUE(LumvarElementMergerPeer::HeaderArray(original)->empty());
    EXPECT_EQ(series->size(), 2u);
    EXPECT_EQ(LumvarElementMergerPeer::Registry(original).size(), 1u);
}

TEST(MergerLifetimeTest, AssignmentReplacesTablesAndRegistry) {
    auto source = CLumvarElementMerger(Tools::NullNA, false, 2, true, true, 3, 1, true, true);
    auto target = MakeMerger();
    RowTable a = Table({{Date(1)}});
    RowTable b = Table({{Date(2)}});
    source.AddArray(a, 1, false);
    target.AddArray(b, 2, false);
    RowTable targetDest = LumvarElementMergerPeer::DestArray(target);

    target = source;
    EXPECT_EQ(LumvarElementMergerPeer::DestArray(target), LumvarElementMergerPeer::DestArray(source));
    EXPECT_NE(LumvarElementMergerPeer::DestArray(target), targetDest);
    EXPECT_EQ(LumvarElementMergerPeer::Registry(target).size(), 1u);
    EXPECT_EQ(LumvarElementMergerPeer::Registry(target).count(1), 1u);

    // The reference makes this a self-assignment without the plain form that compilers warn about;
    // the registry must still hold its one array afterwards.
    CLumvarElementMerger& self = target;
    target = self;
    EXPECT_EQ(LumvarElementMergerPeer::Registry(target).size(), 1u);
}

TEST(MergerLifetimeTest, DestroyingTheMergerEmptiesWhatTheCallerHolds) {
    RowTable dest;
    RowTable series = Table({{Date(1)}});
    {
        auto merger = MakeMerger();
        merger.AddArray(series, 1, false);
        // A second handle keeps the table alive past the merger, so its emptiness can be checked.
        // Only the row handles are dropped from it; series still owns its row.
        dest = LumvarElementMergerPeer::DestArray(merger);
        dest->push_back(series->front());
    }
    EXPECT_TRUE(dest->empty());
    EXPECT_EQ(series->size(), 1u);
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
