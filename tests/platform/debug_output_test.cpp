#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quil/platform.h"

// Only the stand-in platform has a sink to replace; Windows hands the lines to the debugger.
#if QUIL_STANDIN_PLATFORM
namespace {

TEST(DebugOutputTest, SinkReceivesEveryLineAndCanBeReplaced) {
    std::vector<std::wstring> lines;
    DebugOutputSink previous =
        SetOutputDebugStringSink([&](const wchar_t* line) { lines.emplace_back(line); });
    OutputDebugStringW(L"first");
    OutputDebugStringW(nullptr);
    DebugOutputSink ours = SetOutputDebugStringSink(previous);
    EXPECT_TRUE(static_cast<bool>(ours));
    OutputDebugStringW(L"not captured");
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"first", L""}));
}

TEST(DebugOutputTest, DefaultSinkWritesUtf8LinesToStandardError) {
    DebugOutputSink previous = SetOutputDebugStringSink(nullptr);
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"caf\u00e9 \u20ac");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caf\xc3\xa9 \xe2\x82\xac\n");
    SetOutputDebugStringSink(previous);
}

}  // namespace
#endif
