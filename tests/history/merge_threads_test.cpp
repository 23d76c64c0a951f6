// The thread setting, and merges on threads compared with the same merges on the calling thread: the
// same rows, results, exceptions and destination, first merge and refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "merge_threads.h"
#include "quil/element_merge.h"
#include "random_merges.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// Sets the thread count and the threshold for one scope and puts the previous ones back.
class CThreadSetting {
public:
    CThreadSetting(unsigned threads, std::size_t threshold)
        : m_threads(GetMergeThreads()), m_threshold(Testing::SetMergeThreadThreshold(threshold)) {
        SetMergeThreads(threads);
    }
    ~CThreadSetting() {
        SetMergeThreads(m_threads);
        Testing::SetMergeThreadThreshold(m_threshold);
    }
    CThreadSetting(const CThreadSetting&) = delete;
    CThreadSetting& operator=(const CThreadSetting&) = delete;

private:
    unsigned m_threads;
    std::size_t m_threshold;
};

// A first merge, then a refresh after a live point, with one row of the first destination kept by
// the caller so that the refresh cannot reuse it.
std::vector<MergeOutcome> FirstAndRefresh(const CRandomMerge& merge, unsigned threads) {
    const CThreadSetting setting(threads, 0);
    CLumvarElementMerger merger = merge.MakeMerger();
    const std::vector<RowTable> registered = merge.Register(merger);
    std::vector<MergeOutcome> outcomes{Outcome(merger, registered)};
    const RowTable& destination = LumvarElementMergerPeer::DestArray(merger);
    const Row kept = destination->empty() ? Row() : (*destination)[destination->size() / 2];
    merge.FeedLivePoint(registered);
    outcomes.push_back(Outcome(merger, registered));
    return outcomes;
}

TEST(MergeThreadsTest, SettingReadsBack) {
    const CThreadSetting restore(GetMergeThreads(), 0);
    for (const unsigned count : {0u, 1u, 5u, 1000u}) {
        SetMergeThreads(count);
        EXPECT_EQ(GetMergeThreads(), count);
    }
}

TEST(MergeThreadsTest, ThreadsMergeAsOneThread) {
    for (int seed = 0; seed < 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CRandomMerge::Shape shape;
        constexpr int kMaxSeries[] = {4, 8, 24};  // past 16 arrays each range jumps to common dates
        shape.maxSeries = kMaxSeries[seed % 3];
        shape.denseDates = seed % 3 == 2 && seed % 2 == 0;
        const CRandomMerge merge(static_cast<std::uint64_t>(seed) + 100000u, shape);
        ASSERT_EQ(FirstAndRefresh(merge, 2 + static_cast<unsigned>(seed % 5)), FirstAndRefresh(merge, 1));
    }
}

// Longer series, so that every range holds many dates and the fills cross the ranges' ends.
TEST(MergeThreadsTest, LongSeriesMergeAsOneThread) {
    CRandomMerge::Shape shape;
    shape.maxSeries = 6;
    shape.maxRows = 500;
    for (int seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CRandomMerge merge(static_cast<std::uint64_t>(seed) + 200000u, shape);
        ASSERT_EQ(FirstAndRefresh(merge, 8), FirstAndRefresh(merge, 1));
    }
}

#if !defined(_WIN32)
// A child made by fork after merges on the workers has none of them: its merges on threads still agree
// with one thread, and its exit, which stops the pool, neither waits for the parent's workers nor fails.
TEST(MergeThreadsTest, AForkedChildMergesOnThreadsAndExits) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer ends a child of a process with threads that starts threads";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator can be left locked in a child of a process with threads";
#endif
    const CRandomMerge merge(300000u, CRandomMerge::Shape{});
    const std::vector<MergeOutcome> expected = FirstAndRefresh(merge, 1);
    ASSERT_EQ(FirstAndRefresh(merge, 8), expected);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::exit(FirstAndRefresh(merge, 8) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
