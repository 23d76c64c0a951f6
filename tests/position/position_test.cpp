/*
 * Checks that CPosition orders and copies as a plain value, that CElementsMerger decides when to
 * limit a display area and carries its partial-table flag through copies, and that classes derived
 * from the library's interfaces copy their own state. Each test builds its own objects, so the
 * order of the tests does not matter. The table-driven tests loop over cases under a SCOPED_TRACE,
 * so a failure names the values that caused it.
 */
#include <gtest/gtest.h>

#include "quil/elements_merger.h"
#include "quil/holiday.h"
#include "quil/position.h"

namespace QUIL::DataProvider::Instrument {
namespace {

TEST(PositionTest, OrdersRowByRowThenColumnByColumn) {
    // The row decides first and the column only breaks ties: (2,5) is less than (3,0) although 5 >
    // 0, while (3,0) and (3,1) differ by column alone. Negative coordinates compare as ordinary
    // signed numbers.
    const struct {
        CPosition lhs;
        CPosition rhs;
        bool less;
        bool equal;
    } kCases[] = {
        {{2, 5}, {3, 0}, true, false},   {{3, 0}, {2, 5}, false, false}, {{3, 0}, {3, 1}, true, false},
        {{3, 1}, {3, 0}, false, false},  {{3, 1}, {3, 1}, false, true},  {{-1, 9}, {0, 0}, true, false},
        {{0, 0}, {-1, 9}, false, false}, {{0, -1}, {0, 0}, true, false}, {{4, 4}, {4, 4}, false, true},
        {{4, 4}, {4, 5}, true, false},   {{4, 4}, {5, 4}, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "(" << c.lhs.GetRow() << "," << c.lhs.GetCol() << ") vs ("
                                        << c.rhs.GetRow() << "," << c.rhs.GetCol() << ")");
        EXPECT_EQ(c.lhs < c.rhs, c.less);
        EXPECT_EQ(c.lhs == c.rhs, c.equal);
        EXPECT_EQ(c.lhs != c.rhs, !c.equal);
    }
}

TEST(PositionTest, StoresAndCopiesRowAndColumn) {
    CPosition position;
    EXPECT_EQ(position, CPosition(0, 0));
    position.SetRow(-3);
    position.SetCol(8);
    EXPECT_EQ(position.GetRow(), -3);
    EXPECT_EQ(position.GetCol(), 8);

    const CPosition copy(position);
    // Starts at (1,1), which is neither the default nor the expected value, so an assignment that
    // did nothing would show.
    CPosition assigned(1, 1);
    assigned = position;
    EXPECT_EQ(copy, CPosition(-3, 8));
    EXPECT_EQ(assigned, CPosition(-3, 8));
}

TEST(ElementsMergerTest, LimitsTheDisplayAreaUnlessItIsZeroByZero) {
    // Only a size with both sides zero lifts the limit. A single zero side, as in {0, 7}, or a
    // negative one still limits.
    const struct {
        SIZE area;
        bool limit;
    } kCases[] = {
        {{0, 0}, false}, {{0, 7}, true}, {{7, 0}, true}, {{-1, 0}, true}, {{0, -1}, true}, {{3, 4}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.area.cx << " x " << c.area.cy);
        EXPECT_EQ(CElementsMerger::NeedToLimitDisplayArea(c.area), c.limit);
    }
}

// A merger of the caller's own that marks its table as partial, which no merger of the library does.
class PartialTableMerger : public CElementsMerger {
public:
    PartialTableMerger() { m_bPartialTable = true; }
};

TEST(ElementsMergerTest, CopiesCarryThePartialTableFlag) {
    EXPECT_FALSE(CElementsMerger().IsPartialTable());

    const PartialTableMerger partial;
    const CElementsMerger copy(partial);  // NOLINT(performance-unnecessary-copy-initialization): under test
    CElementsMerger assigned;
    // Only the base part of partial is copied here, and the flag survives because it lives in that
    // part.
    assigned = partial;
    EXPECT_TRUE(copy.IsPartialTable());
    EXPECT_TRUE(assigned.IsPartialTable());

    // Assignment overwrites the flag in both directions, so a set flag does not stick.
    assigned = CElementsMerger();
    EXPECT_FALSE(assigned.IsPartialTable());
}

// The interfaces carry no state of their own: a caller's copies carry only the caller's.
class CQuoteStream : public IMergeSubscription {
public:
    explicit CQuoteStream(int id) : m_id(id) {}
    int m_id;
};

class CHolidays : public IVQXHoliday {
public:
    explicit CHolidays(DATE refused) : m_refused(refused) {}
    bool IsBusinessDay(BSTR& /*calendar*/, DATE date) override { return date != m_refused; }
    DATE m_refused;
};

TEST(ElementsMergerTest, CallerInterfacesCopyAndAssignLikeTheirOwnState) {
    CQuoteStream stream(1);
    CQuoteStream copy(stream);
    CQuoteStream assigned(2);
    assigned = stream;
    EXPECT_EQ(copy.m_id, 1);
    EXPECT_EQ(assigned.m_id, 1);

    CHolidays holidays(12);
    CHolidays holidaysCopy(holidays);
    CHolidays holidaysAssigned(5);
    holidaysAssigned = holidays;
    // A null calendar is enough because the override never reads it.
    BSTR calendar = nullptr;
    EXPECT_FALSE(holidaysCopy.IsBusinessDay(calendar, 12));
    EXPECT_FALSE(holidaysAssigned.IsBusinessDay(calendar, 12));
    EXPECT_TRUE(holidaysAssigned.IsBusinessDay(calendar, 5));
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
