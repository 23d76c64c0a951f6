// OutputDebugStringW of the stand-in platform: every line goes to a replaceable sink, by default standard
// error (there is no debugger output stream here).
#include "quil/platform.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "utf8/utf8.h"

namespace {

std::mutex g_sinkMutex;
DebugOutputSink g_sink;  // empty: standard error

void WriteToStandardError(const wchar_t* line) {
    const std::string text = QUIL::Platform::NarrowToUtf8(line) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

extern "C" void OutputDebugStringW(LPCWSTR lpOutputString) {
    const wchar_t* line = lpOutputString != nullptr ? lpOutputString : L"";
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) {
        g_sink(line);
    } else {
        WriteToStandardError(line);
    }
}

DebugOutputSink SetOutputDebugStringSink(DebugOutputSink sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    return std::exchange(g_sink, std::move(sink));
}
