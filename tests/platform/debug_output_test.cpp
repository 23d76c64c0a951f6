#include <gtest/gtest.h>

#include <string>
#include <thread>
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

// The sinks keep no lock of their own: only the one that orders the lines and the replacements keeps their
// vectors whole while writers on several threads run and the sink changes under them.
TEST(DebugOutputTest, LinesFromSeveralThreadsReachOneSinkWholeWhileTheSinkChanges) {
    constexpr int kWriters = 4;
    constexpr int kLinesEach = 2000;
    std::vector<std::wstring> first;
    std::vector<std::wstring> second;
    const DebugOutputSink toFirst = [&](const wchar_t* line) { first.emplace_back(line); };
    const DebugOutputSink toSecond = [&](const wchar_t* line) { second.emplace_back(line); };
    DebugOutputSink previous = SetOutputDebugStringSink(toFirst);

    std::vector<std::thread> writers;
    writers.reserve(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([] {
            for (int i = 0; i < kLinesEach; ++i) {
                OutputDebugStringW(L"a line from a writer");
            }
        });
    }
    for (int swap = 0; swap < 200; ++swap) {
        SetOutputDebugStringSink(swap % 2 == 0 ? toSecond : toFirst);
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    SetOutputDebugStringSink(previous);

    EXPECT_EQ(first.size() + second.size(), static_cast<std::size_t>(kWriters * kLinesEach));
    for (const std::vector<std::wstring>* lines : {&first, &second}) {
        for (const std::wstring& line : *lines) {
            ASSERT_EQ(line, L"a line from a writer");
        }
    }
}

}  // namespace
#endif
