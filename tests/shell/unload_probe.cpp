// A plugin that loads the library: its one function runs merges by date on the library's worker pool,
// so that the unload test can load the library, start its workers and unload it again.
#include <memory>

#include "merge_threads.h"
#include "quil/element_merge.h"

namespace {

using QUIL::Row;
using QUIL::RowTable;
using QUIL::Variant;

constexpr int kRows = 3000;

// A series of kRows daily points from firstDay, oldest first.
RowTable Series(int firstDay) {
    auto rows = std::make_shared<std::deque<Row>>();
    for (int day = firstDay; day < firstDay + kRows; ++day) {
        rows->push_back(std::make_shared<std::vector<Variant>>(
            std::vector<Variant>{Variant(static_cast<double>(day), VT_DATE), Variant(day * 0.5)}));
    }
    return rows;
}

}  // namespace

// Merges two overlapping series by date on `threads` threads, as many times as asked; returns the rows
// of the last merge, or -1 when a merge failed.
#if defined(_WIN32)
#define UNLOAD_PROBE_API __declspec(dllexport)
#else
#define UNLOAD_PROBE_API __attribute__((visibility("default")))
#endif

extern "C" UNLOAD_PROBE_API long MergeOnThreads(unsigned threads, int times) {
    QUIL::SetMergeThreads(threads);
    QUIL::Testing::SetMergeThreadThreshold(0);
    long rows = -1;
    for (int i = 0; i < times; ++i) {
        QUIL::DataProvider::Instrument::CLumvarElementMerger merger(QUIL::Tools::NullBlank, true, 0, false,
                                                                    false, 0, 0, false, false);
        RowTable first = Series(1);
        RowTable second = Series(kRows / 2);
        RowTable merged;
        if (merger.AddArray(first, 1, false) != S_OK || merger.AddArray(second, 2, false) != S_OK ||
            merger.Merge(merged) != S_OK) {
            return -1;
        }
        rows = static_cast<long>(merged->size());
    }
    return rows;
}
