// The library is loaded, runs merges on its worker pool and is unloaded, three times over, without a hang
// or a crash; the sanitizer builds show that nothing leaks or races on the way. Where the library can be
// unloaded (dlclose), the unload stops the pool: the process is left with the threads it had before the
// load. On Windows, where no thread can be joined under the loader lock, a library that has started its
// pool stays loaded until the process ends, and the process ends with its workers without a hang.
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <filesystem>
#include <thread>
#endif

namespace {

using Merge = long (*)(unsigned, int);

#if defined(_WIN32)
using Handle = HMODULE;

Handle Load(const char* name) {
    return LoadLibraryA(name);  // beside the program
}
Merge Find(Handle plugin) {
    return reinterpret_cast<Merge>(reinterpret_cast<void*>(GetProcAddress(plugin, "MergeOnThreads")));
}
bool Unload(Handle plugin) {
    return FreeLibrary(plugin) != 0;
}
bool Loaded(const char* name) {
    return GetModuleHandleA(name) != nullptr;
}
constexpr bool kUnloadStopsThePool = false;
#else
using Handle = void*;

Handle Load(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
Merge Find(Handle plugin) {
    return reinterpret_cast<Merge>(dlsym(plugin, "MergeOnThreads"));
}
bool Unload(Handle plugin) {
    return dlclose(plugin) == 0;
}
bool Loaded(const char* path) {
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}
constexpr bool kUnloadStopsThePool = true;
#endif

// The threads of the process (0 where it is not known).
std::size_t Threads() {
    std::size_t count = 0;
#if !defined(_WIN32)
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
#endif
    return count;
}

TEST(UnloadTest, UnloadingTheLibraryAfterMergesOnItsWorkers) {
#if !defined(_WIN32)
    // A thread started first, so that a thread a runtime adds with the first one (ThreadSanitizer's)
    // is counted before the load.
    std::thread([] {}).join();
#endif
    const std::size_t before = Threads();
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        const Handle plugin = Load(ELEMENTMERGE_UNLOAD_PROBE);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(Loaded(ELEMENTMERGE_LIBRARY));
        const Merge merge = Find(plugin);
        ASSERT_NE(merge, nullptr);
        EXPECT_EQ(merge(4, 5), 3000 + 3000 / 2 - 1);
        if (kUnloadStopsThePool) {
            EXPECT_EQ(Threads(), before + 3) << "the pool keeps its workers between merges";
        }
        ASSERT_TRUE(Unload(plugin));
        EXPECT_EQ(Loaded(ELEMENTMERGE_LIBRARY), !kUnloadStopsThePool);
        EXPECT_EQ(Threads(), before);
    }
}

}  // namespace
