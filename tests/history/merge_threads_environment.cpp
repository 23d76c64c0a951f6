// Runs every merge of the test program on threads when ELEMENTMERGE_TEST_MERGE_THREADS names a thread
// count: CTest runs the history tests once that way, so that the small merges of the tests take the
// threaded path that otherwise only large merges take.
#include <gtest/gtest.h>

#include <cstdlib>

#include "merge_threads.h"

namespace {

class CMergeThreadsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        const char* threads = std::getenv("ELEMENTMERGE_TEST_MERGE_THREADS");
        if (threads != nullptr && std::atoi(threads) > 1) {
            QUIL::SetMergeThreads(static_cast<unsigned>(std::atoi(threads)));
            QUIL::Testing::SetMergeThreadThreshold(0);
        }
    }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new CMergeThreadsEnvironment);

}  // namespace
