// The library is loaded, runs merges on its worker pool and is unloaded, three times over: each unload
// stops the pool (the process is left with the threads it had before the load) and hangs nothing; the
// sanitizer builds show that nothing leaks or races on the way.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

// The threads of the process.
std::size_t Threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

bool Loaded(const char* path) {
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

TEST(UnloadTest, UnloadingTheLibraryStopsItsWorkers) {
    // A thread started first, so that a thread a runtime adds with the first one (ThreadSanitizer's)
    // is counted before the load.
    std::thread([] {}).join();
    const std::size_t before = Threads();
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        void* probe = dlopen(ELEMENTMERGE_UNLOAD_PROBE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(probe, nullptr) << dlerror();
        ASSERT_TRUE(Loaded(ELEMENTMERGE_LIBRARY));
        using Merge = long (*)(unsigned, int);
        const auto merge = reinterpret_cast<Merge>(dlsym(probe, "MergeOnThreads"));
        ASSERT_NE(merge, nullptr) << dlerror();
        EXPECT_EQ(merge(4, 5), 3000 + 3000 / 2 - 1);
        EXPECT_EQ(Threads(), before + 3) << "the pool keeps its workers between merges";
        ASSERT_EQ(dlclose(probe), 0) << dlerror();
        EXPECT_FALSE(Loaded(ELEMENTMERGE_LIBRARY)) << "the library stayed loaded";
        EXPECT_EQ(Threads(), before);
    }
}

}  // namespace
