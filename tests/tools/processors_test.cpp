// The tool's thread count: the count asked for, or the library's automatic count, which follows the
// processors the process may run on rather than the machine's.
#include <gtest/gtest.h>

#include <algorithm>

#include "processors.h"

#ifdef __linux__
#include <sched.h>

namespace elmerge {
namespace {

// Confines the calling thread to its first `count` allowed processors for one scope.
class CAffinity {
public:
    explicit CAffinity(int count) {
        EXPECT_EQ(sched_getaffinity(0, sizeof m_saved, &m_saved), 0);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &fewer);
                ++kept;
            }
        }
        EXPECT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    }
    ~CAffinity() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    CAffinity(const CAffinity&) = delete;
    CAffinity& operator=(const CAffinity&) = delete;

private:
    cpu_set_t m_saved;
};

TEST(ThreadCountTest, AutomaticCountFollowsTheAllowedProcessorsUpToEight) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int processors = CPU_COUNT(&allowed);
    EXPECT_EQ(ThreadCount(0), static_cast<unsigned>(std::min(processors, 8)));
    for (const int count : {1, 2, 3}) {
        if (count <= processors) {
            const CAffinity pinned(count);
            EXPECT_EQ(ThreadCount(0), static_cast<unsigned>(count));
        }
    }
    EXPECT_EQ(ThreadCount(5), 5u);
    EXPECT_EQ(ThreadCount(20), 20u);
}

}  // namespace
}  // namespace elmerge

#endif  // __linux__
