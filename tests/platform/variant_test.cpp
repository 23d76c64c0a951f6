/*
 * Tests the owning Variant cell on top of the platform calls, and the checked accessors for rows
 * and tables. Construction, assignment and Clear turn failing codes into a thrown VariantError. A
 * failed assignment also leaves the code in the target as a VT_ERROR cell, whereas a failed
 * construction leaves existing cells alone. Moves pass the string pointer on without allocating.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <stdexcept>
#include <type_traits>

#include "quil/table.h"
#include "quil/variant.h"
#include "tables.h"

namespace QUIL {
namespace {

// A std::vector moves its elements when it grows only if the move cannot throw; otherwise it
// copies them, which here would duplicate each string and could fail halfway.
static_assert(std::is_nothrow_move_constructible_v<Variant>);
static_assert(std::is_nothrow_move_assignable_v<Variant>);

// A tag that no platform accepts: copies of it fail.
constexpr VARTYPE kInvalidTag = 15;

TEST(VariantTest, ThreeWaysOfMakingACell) {
    const Variant empty;
    EXPECT_EQ(empty.vt, VT_EMPTY);

    const Variant day(45000.5, VT_DATE);
    EXPECT_EQ(day.vt, VT_DATE);
    EXPECT_EQ(day.date, 45000.5);
    const Variant number(2.5);
    EXPECT_EQ(number.vt, VT_R8);
    const Variant integer(std::int32_t{-3});
    EXPECT_EQ(integer.vt, VT_I4);
    EXPECT_EQ(integer.lVal, -3);

    const Variant text(L"#N/A");
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::wcscmp(text.bstrVal, L"#N/A"), 0);

    const Variant copy(text);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::wcscmp(copy.bstrVal, L"#N/A"), 0);
}

TEST(VariantTest, TextAssignmentKeepsTheVerySameString) {
    Variant cell(L"0");
    const BSTR held = cell.bstrVal;
    // Hands the cell the pointer it already owns. Releasing the old string first would leave the
    // assignment reading freed memory, so the pointer has to be recognised and kept.
    cell = held;
    EXPECT_EQ(cell.bstrVal, held);

    cell = L"#N/A ND";
    ASSERT_EQ(cell.vt, VT_BSTR);
    EXPECT_EQ(std::wcscmp(cell.bstrVal, L"#N/A ND"), 0);

    Variant number(1.0);
    number = L"";
    ASSERT_EQ(number.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(number.bstrVal), 0u);
}

TEST(VariantTest, AssigningACellItselfChangesNothing) {
    Variant cell(L"kept");
    const BSTR held = cell.bstrVal;
    // The casts offer the cell to itself once as a Variant and once as a plain VARIANT. Either way
    // a clear before the copy would destroy the source.
    cell = static_cast<const Variant&>(cell);
    cell = static_cast<const VARIANT&>(cell);
    ASSERT_EQ(cell.vt, VT_BSTR);
    EXPECT_EQ(cell.bstrVal, held);
}

TEST(VariantTest, MoveStealsThePayload) {
    Variant source(L"moved");
    const BSTR payload = source.bstrVal;
    Variant target(std::move(source));
    EXPECT_EQ(target.bstrVal, payload);
    // The source has to give up the string, or both destructors would free it.
    EXPECT_EQ(source.vt, VT_EMPTY);  // NOLINT(bugprone-use-after-move): the moved-from cell is empty

    Variant other(L"replaced");
    other = std::move(target);
    EXPECT_EQ(other.bstrVal, payload);
}

TEST(VariantTest, FailedCopyLeavesErrorAndThrowsTheCode) {
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = kInvalidTag;
    Variant target(L"replaced by the error");
    try {
        target = bad;
        FAIL() << "the copy should fail";
    } catch (const VariantError& error) {
        EXPECT_EQ(error.Error(), DISP_E_BADVARTYPE);
    }
    // The old text is gone and the cell now carries the same code that was thrown, so a caller
    // that catches the exception still has a cell showing the error.
    EXPECT_EQ(target.vt, VT_ERROR);
    EXPECT_EQ(target.scode, DISP_E_BADVARTYPE);
}

TEST(VariantTest, FailedClearThrowsItsCode) {
    Variant cell;
    cell.vt = kInvalidTag;
    try {
        cell.Clear();
        FAIL() << "the clear should fail";
    } catch (const VariantError& error) {
        EXPECT_EQ(error.Error(), DISP_E_BADVARTYPE);
    }
    // Restores a valid tag so that the destructor meets a cell that can be cleared.
    cell.vt = VT_EMPTY;
}

#if QUIL_STANDIN_PLATFORM
TEST(VariantTest, FailedStringAllocationLeavesOutOfMemory) {
    const Variant text(L"duplicated");
    const struct {
        const char* what;
        void (*operation)(const Variant& source, Variant& target);
        const char* targetAfter;  // a failed construction leaves the target as it was
    } kCases[] = {
        {"copy construction", [](const Variant& s, Variant& t) { t = Variant(s); }, "'old'"},
        {"copy assignment", [](const Variant& s, Variant& t) { t = s; }, "err:0x8007000e"},
        {"text assignment", [](const Variant&, Variant& t) { t = L"#N/A"; }, "err:0x8007000e"},
    };
    // In the first case the temporary throws before the assignment starts, so the target still
    // renders as 'old'. In the other two the assignment itself fails and leaves 0x8007000e, the
    // value of E_OUTOFMEMORY.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Variant target(L"old");
        // Has to follow the construction of the target, whose own text needs an allocation.
        ArmStringAllocationFailure(1);
        try {
            c.operation(text, target);
            FAIL() << "the allocation should fail";
        } catch (const VariantError& error) {
            EXPECT_EQ(error.Error(), E_OUTOFMEMORY);
        }
        // Disarms in case the operation allocated nothing, so that a leftover failure cannot
        // strike the next case.
        ArmStringAllocationFailure(0);
        EXPECT_EQ(Testing::Render(target), c.targetAfter);
    }
}

TEST(VariantTest, FailedTextConstructionThrows) {
    ArmStringAllocationFailure(1);
    EXPECT_THROW(Variant(L"text"), VariantError);
}
#endif

TEST(CheckedAccessTest, RaisesTheContainersTexts) {
    const std::vector<Variant> row(2);
    // Comparing addresses shows that the accessor returns the element itself and not a copy.
    EXPECT_EQ(&CellAt(row, 1), &row[1]);
    try {
        CellAt(row, 2);
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
    std::deque<Row> table(1);
    EXPECT_EQ(&RowAt(table, 0), &table[0]);
    try {
        // Converts to the largest size_t, so a check that added one to the index would wrap to
        // zero and let it through.
        RowAt(table, static_cast<std::size_t>(-1));
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid deque<T> subscript");
    }
}

}  // namespace
}  // namespace QUIL
