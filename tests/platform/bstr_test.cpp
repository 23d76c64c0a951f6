/*
 * Exercises the BSTR allocation calls for their length prefix, terminator and null handling. Under
 * QUIL_STANDIN_PLATFORM it also drives a hook that makes a chosen allocation fail, with a count
 * kept per thread. A test that arms the hook must use up or disarm the failure before it ends, or
 * a later test on the same thread would meet it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <thread>

#include "quil/platform.h"

namespace {

TEST(BstrTest, IsLengthPrefixedAndTerminated) {
    BSTR text = SysAllocString(L"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 3 * sizeof(OLECHAR));
    EXPECT_EQ(std::wcscmp(text, L"abc"), 0);
    EXPECT_EQ(text[3], L'\0');
    SysFreeString(text);
}

TEST(BstrTest, NullStringHasLengthZero) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);  // freeing the null string does nothing
}

TEST(BstrTest, KeepsEmbeddedNullsAndOddByteLengths) {
    const OLECHAR withNull[] = {L'a', L'\0', L'b'};
    BSTR text = SysAllocStringLen(withNull, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(text[2], L'b');
    EXPECT_EQ(text[3], L'\0');

    // Three bytes make no whole number of characters whether OLECHAR takes 2 or 4 bytes, so the
    // prefix has to hold the byte count unrounded.
    BSTR bytes = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), 3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    EXPECT_EQ(std::memcmp(bytes, text, 3), 0);

    BSTR uninitialised = SysAllocStringByteLen(nullptr, 2 * sizeof(OLECHAR));
    ASSERT_NE(uninitialised, nullptr);
    EXPECT_EQ(SysStringLen(uninitialised), 2u);

    SysFreeString(text);
    SysFreeString(bytes);
    SysFreeString(uninitialised);
}

// Only the stand-in platform can be told to fail an allocation.
#if QUIL_STANDIN_PLATFORM
TEST(BstrTest, ArmedFailureStrikesTheNthAllocationOnce) {
    // The count runs across all three allocation functions: the second call below gets null, and
    // the third succeeds because the failure is used up by then.
    ArmStringAllocationFailure(2);
    BSTR first = SysAllocString(L"one");
    BSTR second = SysAllocStringLen(L"two", 3);
    BSTR third = SysAllocStringByteLen("three", 5);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    SysFreeString(first);
    SysFreeString(third);
}

TEST(BstrTest, ArmedFailureCountsTheArmingThreadsAllocationsOnly) {
    ArmStringAllocationFailure(1);
    bool otherThreadAllocated = false;
    std::thread other([&otherThreadAllocated] {
        BSTR text = SysAllocString(L"other");
        otherThreadAllocated = text != nullptr;
        SysFreeString(text);
    });
    other.join();
    EXPECT_TRUE(otherThreadAllocated);
    // Also uses up the failure, so nothing stays armed on this thread.
    EXPECT_EQ(SysAllocString(L"mine"), nullptr);  // still armed here
}

TEST(BstrTest, ZeroDisarms) {
    ArmStringAllocationFailure(1);
    ArmStringAllocationFailure(0);
    BSTR text = SysAllocString(L"x");
    EXPECT_NE(text, nullptr);
    SysFreeString(text);
}
#endif

}  // namespace
