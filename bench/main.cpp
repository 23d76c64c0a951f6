// elementmerge_bench: the library's merges, live appends and position mergers, with the limits they are
// measured against (merge_limits.h), in one binary.
//
//   elementmerge_bench                                     # the whole default set, a few minutes
//   elementmerge_bench --benchmark_filter='/10x1e6x1/'     # one workload
//   elementmerge_bench --benchmark_filter='^by_date/blank/.*/all/refresh/'
//   elementmerge_bench --workload=20x1e5x3                 # the merges of a workload of your own
//   elementmerge_bench --thread-threshold=0 ...            # every merge on threads (threads_auto), for
//                                                          # the break-even of merges on threads
//
// Workloads: K series in {2, 10, 50} x N rows in {10^4, 10^5, 10^6} x C value columns in {1, 5}, less the
// ones whose series and output would take more than a few GiB.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchmarks.h"
#include "merge_threads.h"

namespace {

constexpr std::size_t kMemoryBudget = std::size_t{3} << 30;

// The series plus a merge by date of them (about 6% more rows than a series: missing days and the
// series' different first days), rows and allocator headers counted.
std::size_t FootprintBytes(const bench::Shape& shape) {
    const std::size_t outputRows = static_cast<std::size_t>(shape.rows) * 107 / 100;
    const std::size_t width =
        1 + static_cast<std::size_t>(shape.series) * static_cast<std::size_t>(shape.columns);
    return bench::InputBytes(shape) + outputRows * (80 + width * 16);
}

void RegisterDefaultSet() {
    for (const int rows : {10000, 100000, 1000000}) {
        for (const int series : {2, 10, 50}) {
            for (const int columns : {1, 5}) {
                const bench::Shape shape{series, rows, columns};
                if (FootprintBytes(shape) > kMemoryBudget) {
                    continue;
                }
                bench::RegisterLimitBenchmarks(shape);
                bench::RegisterMergeBenchmarks(shape);
                bench::RegisterFillBenchmarks(shape);
            }
        }
    }
    bench::RegisterLiveBenchmarks();
    bench::RegisterRefreshBenchmarks();
    bench::RegisterPositionBenchmarks();
}

}  // namespace

int main(int argc, char** argv) {
    // A tenth of a second per benchmark unless told otherwise (the merges are long enough for it), so that
    // the default set runs in a few minutes; a --benchmark_min_time given later wins.
    std::vector<char*> arguments(argv, argv + argc);
    char defaultMinTime[] = "--benchmark_min_time=0.1";
    arguments.insert(arguments.begin() + 1, defaultMinTime);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    // --workload=KxNxC (repeatable): the limits and merges of those workloads instead of the default set.
    std::vector<bench::Shape> workloads;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        constexpr const char kThreshold[] = "--thread-threshold=";
        if (std::strncmp(argv[i], kThreshold, sizeof(kThreshold) - 1) == 0) {
            QUIL::Testing::SetMergeThreadThreshold(
                std::strtoull(argv[i] + sizeof(kThreshold) - 1, nullptr, 10));
            continue;
        }
        constexpr const char kOption[] = "--workload=";
        if (std::strncmp(argv[i], kOption, sizeof(kOption) - 1) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const auto shape = bench::ParseShape(argv[i] + sizeof(kOption) - 1);
        if (!shape) {
            std::fprintf(stderr, "%s: expected --workload=KxNxC, for example --workload=10x1e6x1\n", argv[0]);
            return 1;
        }
        workloads.push_back(*shape);
    }
    argc = kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (workloads.empty()) {
        RegisterDefaultSet();
    }
    for (const bench::Shape& shape : workloads) {
        bench::RegisterLimitBenchmarks(shape);
        bench::RegisterMergeBenchmarks(shape);
        bench::RegisterFillBenchmarks(shape);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
