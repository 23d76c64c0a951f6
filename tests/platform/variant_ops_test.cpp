/*
 * Pins the VARIANT calls that the rest of the program builds on: clearing, copying and converting
 * to text. Strings are owned by the variant that holds them, so each copy must get its own and
 * each holder must be cleared once. Failures are checked both for their code and for the state
 * they leave in the target. The refusals and the allocation failures are tested only under
 * QUIL_STANDIN_PLATFORM.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cwchar>

#include "quil/platform.h"

namespace {

// A tag that no platform accepts: copies and clears of it fail.
constexpr VARTYPE kInvalidTag = 15;

// The caller owns the string and has to clear the variant. Null text gives a VT_BSTR whose pointer
// is null, because SysAllocString(nullptr) returns null; the null-string copy test relies on that.
VARIANT Text(const wchar_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

TEST(VariantOpsTest, InitAndClearLeaveEmpty) {
    VARIANT v = Text(L"owned");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantOpsTest, CopyDuplicatesStringsAndClearsTheTargetFirst) {
    VARIANT source = Text(L"price");
    // The target starts with a string of its own, which the copy has to free before it overwrites
    // the pointer. No expectation here sees a missed release; it would only show as a leak.
    VARIANT target = Text(L"released by the copy");
    ASSERT_EQ(VariantCopy(&target, &source), S_OK);
    EXPECT_EQ(target.vt, VT_BSTR);
    // Both variants are cleared below, so a shared pointer would be freed twice.
    EXPECT_NE(target.bstrVal, source.bstrVal);
    EXPECT_EQ(std::wcscmp(target.bstrVal, L"price"), 0);
    EXPECT_EQ(SysStringLen(target.bstrVal), 5u);
    VariantClear(&source);
    VariantClear(&target);
}

TEST(VariantOpsTest, CopyOfTheNullStringIsAnEmptyString) {
    VARIANT source = Text(nullptr);
    VARIANT target;
    VariantInit(&target);
    ASSERT_EQ(VariantCopy(&target, &source), S_OK);
    ASSERT_EQ(target.vt, VT_BSTR);
    // A null BSTR counts as an empty string, yet its copy is a real allocation of length zero, so
    // code that reads a copied string gets a valid pointer.
    ASSERT_NE(target.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(target.bstrVal), 0u);
    VariantClear(&target);
}

TEST(VariantOpsTest, CopyOfPlainValuesIsBitwise) {
    const struct {
        VARTYPE tag;
        LONGLONG payload;  // a date's, a currency's or a decimal's low 8 bytes
    } kCases[] = {{VT_DATE, static_cast<LONGLONG>(0xC029000000000000)},  // -12.5
                  {VT_CY, -123456789},
                  {VT_DECIMAL, 0x0123456789ABCDEF}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        VARIANT source;
        VariantInit(&source);
        source.vt = c.tag;
        // Writes the eight payload bytes through the union's integer member, so the comparison
        // after the copy is of bits and involves no floating-point rounding.
        source.llVal = c.payload;
        VARIANT target;
        VariantInit(&target);
        ASSERT_EQ(VariantCopy(&target, &source), S_OK);
        EXPECT_EQ(target.vt, c.tag);
        EXPECT_EQ(target.llVal, c.payload);
        EXPECT_EQ(VariantClear(&target), S_OK);
    }
}

TEST(VariantOpsTest, InvalidTagFailsWithBadVarType) {
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = kInvalidTag;
    VARIANT target;
    VariantInit(&target);
    EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

TEST(VariantOpsTest, ChangeTypeTurnsIntegersIntoDecimalTextInPlace) {
    const struct {
        LONG value;
        const wchar_t* text;
    } kCases[] = {{0, L"0"}, {7, L"7"}, {-42, L"-42"}, {INT_MAX, L"2147483647"}, {INT_MIN, L"-2147483648"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = c.value;
        // Source and target are the same variant, so the integer has to be read before the string
        // pointer overwrites it in the union. INT_MIN is among the cases because its magnitude
        // does not fit a 32-bit signed integer.
        ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(v.vt, VT_BSTR);
        EXPECT_EQ(std::wcscmp(v.bstrVal, c.text), 0);
        VariantClear(&v);
    }
}

TEST(VariantOpsTest, ChangeTypeIntoAnotherVariantLeavesTheSource) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_I4;
    source.lVal = 12;
    VARIANT target = Text(L"old");
    ASSERT_EQ(VariantChangeType(&target, &source, 0, VT_BSTR), S_OK);
    EXPECT_EQ(source.vt, VT_I4);
    EXPECT_EQ(std::wcscmp(target.bstrVal, L"12"), 0);
    VariantClear(&target);
}

TEST(VariantOpsTest, ChangeTypeTurnsEveryIntegerTagIntoItsDecimalText) {
    const struct {
        VARTYPE tag;
        LONGLONG payload;
        const wchar_t* text;
    } kCases[] = {
        {VT_I1, -5, L"-5"},
        {VT_UI1, 0xFF, L"255"},
        {VT_I2, -300, L"-300"},
        {VT_UI2, 0xFFFF, L"65535"},
        {VT_I4, -7, L"-7"},
        {VT_UI4, 0xFFFFFFFF, L"4294967295"},
        {VT_INT, 12, L"12"},
        {VT_UINT, 13, L"13"},
        {VT_I8, -1234567890123, L"-1234567890123"},
        {VT_UI8, -1, L"18446744073709551615"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        VARIANT v;
        VariantInit(&v);
        v.vt = c.tag;
        // Each tag reads only its own low bytes of the 64 stored bits, on a little-endian machine.
        // For -5 the lowest byte is 0xFB, which VT_I1 reads as -5 again, while all 64 bits set
        // read as 18446744073709551615 under VT_UI8.
        v.llVal = c.payload;
        VARIANT text;
        VariantInit(&text);
        ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(text.vt, VT_BSTR);
        EXPECT_EQ(std::wcscmp(text.bstrVal, c.text), 0);
        VariantClear(&text);
    }
}

TEST(VariantOpsTest, ChangeTypeToTheSameTagCopiesAndAnEmptyCellIsTheEmptyText) {
    VARIANT source = Text(L"same");
    VARIANT target;
    VariantInit(&target);
    // With equal tags there is nothing to convert, but the result is still a separate string, so
    // both variants need their own clear.
    ASSERT_EQ(VariantChangeType(&target, &source, 0, VT_BSTR), S_OK);
    EXPECT_NE(target.bstrVal, source.bstrVal);
    EXPECT_EQ(std::wcscmp(target.bstrVal, L"same"), 0);
    VariantClear(&target);
    VariantClear(&source);

    VARIANT empty;
    VariantInit(&empty);
    // The clear above left the target empty, so it can take another result without a new
    // VariantInit.
    ASSERT_EQ(VariantChangeType(&target, &empty, 0, VT_BSTR), S_OK);
    EXPECT_EQ(SysStringLen(target.bstrVal), 0u);
    VariantClear(&target);
}

// Only the stand-in platform can be told to fail an allocation.
#if QUIL_STANDIN_PLATFORM
// What the stand-in refuses: no argument, a tag it does not hold, a conversion it does not make, a target
// it cannot clear, a string longer than it stores.
TEST(VariantOpsTest, TheStandInRefusesWhatItCannotDo) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 3;
    VARIANT invalid;
    VariantInit(&invalid);
    invalid.vt = kInvalidTag;
    VARIANT target;
    VariantInit(&target);

    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &number), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&target, nullptr), E_INVALIDARG);
    // A copy onto itself has to return before the target is cleared, or it would wipe its own
    // source.
    EXPECT_EQ(VariantCopy(&number, &number), S_OK);
    EXPECT_EQ(VariantCopy(&invalid, &number), DISP_E_BADVARTYPE);  // the target cannot be cleared
    EXPECT_EQ(VariantChangeType(nullptr, &number, 0, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&target, nullptr, 0, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&target, &invalid, 0, VT_BSTR), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&target, &number, 0, kInvalidTag), DISP_E_BADVARTYPE);
    // Both tags are valid here, so the refusal is a type mismatch; the bad-type code is kept for
    // tags that are not accepted at all, on either side.
    EXPECT_EQ(VariantChangeType(&target, &number, 0, VT_R8), DISP_E_TYPEMISMATCH);
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    real.dblVal = 1.5;
    EXPECT_EQ(VariantChangeType(&target, &real, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    // The conversion itself succeeds, and only storing the text fails because the old content
    // cannot be cleared. The target therefore keeps its tag.
    EXPECT_EQ(VariantChangeType(&invalid, &number, 0, VT_BSTR), DISP_E_BADVARTYPE);
    EXPECT_EQ(invalid.vt, kInvalidTag);  // the converted text was released
    EXPECT_EQ(target.vt, VT_EMPTY);

    // The source holds one character and its terminator, so the length must be refused before
    // anything is copied. At two bytes a character the request already comes to 0x80000000 bytes.
    EXPECT_EQ(SysAllocStringLen(L"x", 0x40000000u), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFF0u), nullptr);
}

TEST(VariantOpsTest, FailedStringAllocationReportsOutOfMemory) {
    VARIANT source = Text(L"text");
    VARIANT target;
    VariantInit(&target);
    // Armed only after the source exists, because building the source allocates a string too and
    // would take the failure.
    ArmStringAllocationFailure(1);
    EXPECT_EQ(VariantCopy(&target, &source), E_OUTOFMEMORY);
    // The target must not be left as a VT_BSTR with a null pointer, which would read as a
    // successful copy of an empty string.
    EXPECT_EQ(target.vt, VT_EMPTY);

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;
    ArmStringAllocationFailure(1);
    EXPECT_EQ(VariantChangeType(&number, &number, 0, VT_BSTR), E_OUTOFMEMORY);
    // An in-place conversion that fails leaves the number usable, so the variant may be
    // overwritten only once the text has been allocated.
    EXPECT_EQ(number.vt, VT_I4);
    VariantClear(&source);
}
#endif

}  // namespace
