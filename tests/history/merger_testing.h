// Building mergers from named options and reading back what a merge produced.
//
//   auto merger = MakeMerger({.typeNull = Tools::NullNA, .rowLimit = 2});
//   merger.AddArray(prices, 1, false);
//   EXPECT_EQ(MergeRendered(merger), (std::vector<std::string>{"d3 13", "d2 12"}));
#ifndef QUIL_TESTS_HISTORY_MERGER_TESTING_H
#define QUIL_TESTS_HISTORY_MERGER_TESTING_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quil/lumvar_element_merger.h"
#include "quil/merge_threads.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {

// The constructor's arguments, each with the value most tests want.
struct MergerOptions {
    Tools::TypeNull typeNull = Tools::NullBlank;
    bool mergeByDate = true;
    int dateColumn = 0;
    bool ascending = false;
    bool keepFirstRows = false;
    int rowLimit = 0;
    int nbHeaderRows = 0;
    bool blankDateTitle = false;
    bool noDateColumn = false;
};

inline CLumvarElementMerger MakeMerger(const MergerOptions& o = {}) {
    return CLumvarElementMerger(o.typeNull, o.mergeByDate, o.dateColumn, o.ascending, o.keepFirstRows,
                                o.rowLimit, o.nbHeaderRows, o.blankDateTitle, o.noDateColumn);
}

// Keeps every merge on the calling thread for the scope: an armed string allocation failure counts the
// calling thread's allocations only.
class COneMergeThread {
public:
    COneMergeThread() : m_previous(GetMergeThreads()) { SetMergeThreads(1); }
    ~COneMergeThread() { SetMergeThreads(m_previous); }
    COneMergeThread(const COneMergeThread&) = delete;
    COneMergeThread& operator=(const COneMergeThread&) = delete;

private:
    unsigned m_previous;
};

// Merges, expecting success, and renders the destination row by row.
inline std::vector<std::string> MergeRendered(CLumvarElementMerger& merger) {
    RowTable destination;
    EXPECT_EQ(merger.Merge(destination), S_OK);
    return destination ? Testing::Render(destination) : std::vector<std::string>{"<no table>"};
}

// A new merger with first registered under id 1 and second under id 2, merged and rendered.
inline std::vector<std::string> MergeRendered(const MergerOptions& options, RowTable first, RowTable second) {
    auto merger = MakeMerger(options);
    merger.AddArray(first, 1, false);
    merger.AddArray(second, 2, false);
    return MergeRendered(merger);
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_TESTS_HISTORY_MERGER_TESTING_H
