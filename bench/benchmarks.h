// The benchmark families of elementmerge_bench, registered in the order they run. Each family names its
// benchmarks "family/variant/KxNxC/..." so that --benchmark_filter picks a family, a rule or a shape.
#ifndef ELEMENTMERGE_BENCH_BENCHMARKS_H
#define ELEMENTMERGE_BENCH_BENCHMARKS_H

#include <quil/table.h>

#include "workload.h"

namespace bench {

// The rules the merges by date and their limits are timed under, with the names the benchmarks carry.
struct NamedRule {
    QUIL::Tools::TypeNull rule;
    const char* name;
};
inline constexpr NamedRule kMergeRules[] = {{QUIL::Tools::NullBlank, "blank"},
                                            {QUIL::Tools::NullPreviousValue, "previous"},
                                            {QUIL::Tools::NullCommonDatesOnly, "common"}};

// limit/memcpy and limit/rows for the output of a merge by date of the shape; limit/read of its series.
void RegisterLimitBenchmarks(const Shape& shape);
// by_date/RULE/SHAPE/ROWS/PASS/THREADS and side_by_side/SHAPE/PASS, PASS being first or refresh and
// THREADS threads1 or threads_auto (side by side runs on the calling thread).
void RegisterMergeBenchmarks(const Shape& shape);
// by_date_fill/SETTING/SHAPE: the previous-value merge with and without a maximum age or series rules.
void RegisterFillBenchmarks(const Shape& shape);
// live/MODE/LENGTH: AddRow into a series of LENGTH rows.
void RegisterLiveBenchmarks();
// refresh/MODE/RULE/ORDER/SHAPE/LIVE: the refresh after live points with the incremental refresh and
// without it, on 10x1e6x1 and 2x1e6x5.
void RegisterRefreshBenchmarks();
// position/merge_mix_data and position/add_symbol_field_positions.
void RegisterPositionBenchmarks();

}  // namespace bench

#endif  // ELEMENTMERGE_BENCH_BENCHMARKS_H
