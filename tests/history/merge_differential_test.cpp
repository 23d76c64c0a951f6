// Random merges compared with a merge that takes one BuildRow step at a time, exactly as the driver
// is described: the merge's faster walks must leave the same rows, results and exceptions.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "merger_peer.h"
#include "random_merges.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Peer = LumvarElementMergerPeer;

constexpr int kCases = 3000;

// The data rows of a merge by date built one BuildRow call at a time, with the row limit applied by
// building every row and trimming; the destination holds the rows pushed before an exception. With
// livePoint, the first series receives a live point first.
MergeOutcome SteppedMerge(const CRandomMerge& merge, bool livePoint = false) {
    CLumvarElementMerger merger = merge.MakeMerger();
    const std::vector<RowTable> registered = merge.Register(merger);
    if (livePoint) {
        merge.FeedLivePoint(registered);
    }
    const MergerOptions& o = merge.Options();
    const std::size_t limit = o.rowLimit > 0 ? static_cast<std::size_t>(o.rowLimit) : 0;
    std::vector<Peer::Cursor> cursors;
    cursors.reserve(registered.size());
    for (const RowTable& table : registered) {
        cursors.push_back(Peer::Cursor{table->size()});
    }
    std::vector<unsigned> columnCounts{o.noDateColumn ? 0u : 1u};
    std::deque<Row> rows;
    MergeOutcome outcome;
    try {
        std::size_t produced = 0;
        while (!Peer::IsFinished(merger, registered, cursors)) {
            Row row;
            const HRESULT built =
                Peer::BuildRow(merger, registered, cursors, row, produced == 0 ? &columnCounts : nullptr);
            if (built == E_FAIL) {
                break;
            }
            if (built != S_OK) {
                continue;
            }
            o.ascending ? rows.push_front(row) : rows.push_back(row);
            ++produced;
            if (limit != 0 && !o.keepFirstRows && produced == limit) {
                break;
            }
        }
        while (limit != 0 && o.keepFirstRows && rows.size() > limit) {
            o.ascending ? rows.pop_back() : rows.pop_front();
        }
    } catch (const std::exception& error) {
        outcome.thrown = error.what();
    }
    outcome.destination = Testing::Render(std::make_shared<std::deque<Row>>(rows));
    for (const RowTable& table : registered) {
        outcome.arrays.push_back(Testing::Render(table));
    }
    return outcome;
}

// Which merge of a merger is compared: its first; a second, after a live point, which rebuilds the rows
// of the first; or a third, over the same series as the second, which builds every row it had.
enum class Pass { First, Refreshed, Again };

// The data rows of the pass's merge.
MergeOutcome DataRowsOfMerge(const CRandomMerge& merge, Pass pass = Pass::First) {
    CLumvarElementMerger merger = merge.MakeMerger();
    const std::vector<RowTable> registered = merge.Register(merger);
    RowTable earlier;
    const auto mergeBefore = [&] {
        try {
            merger.Merge(earlier);
        } catch (const std::exception&) {
            // what an earlier merge threw is its own pass's business: the last merge is compared
        }
    };
    if (pass != Pass::First) {
        mergeBefore();
        merge.FeedLivePoint(registered);
    }
    if (pass == Pass::Again) {
        mergeBefore();
    }
    MergeOutcome outcome = Outcome(merger, registered);
    outcome.result = S_OK;  // the stepped merge has no result of its own: a stop is S_OK too
    outcome.header.clear();
    return outcome;
}

// A merger's rows and what the walk over them passed, for the comparison of the two: the rows a limit
// keeping the first ones never builds are not in the destination when the stepped merge threw.
void ExpectSameRows(const CRandomMerge& merge, MergeOutcome merged, MergeOutcome stepped) {
    if (merge.Options().keepFirstRows && merge.Options().rowLimit > 0 && !stepped.thrown.empty()) {
        // The merge counts the rows before it builds any, so what the stepped merge pushed before it
        // threw is not in its destination.
        merged.destination.clear();
        stepped.destination.clear();
    }
    ASSERT_EQ(merged, stepped);
}

// A random merge without error arrays or header rows; where a limit keeps the first rows, without cells
// that cannot be copied: the merge builds none of the rows the limit removes, so such a cell of theirs
// throws only in the stepped merge.
CRandomMerge MergeToStep(std::uint64_t seed, CRandomMerge::Shape shape) {
    shape.headerRows = false;
    shape.errorArrays = false;
    CRandomMerge merge(seed, shape);
    if (merge.Options().keepFirstRows && merge.Options().rowLimit > 0) {
        shape.uncopyableCells = false;
        merge = CRandomMerge(seed, shape);
    }
    return merge;
}

TEST(MergeDifferentialTest, MergeMatchesOneStepAtATime) {
    for (int seed = 0; seed < kCases; ++seed) {
        CRandomMerge::Shape shape;
        // Past 16 arrays the rows ahead are asked for early and common dates are jumped to.
        constexpr int kMaxSeries[] = {4, 8, 24};
        shape.maxSeries = kMaxSeries[seed % 3];
        const CRandomMerge merge = MergeToStep(static_cast<std::uint64_t>(seed), shape);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectSameRows(merge, DataRowsOfMerge(merge), SteppedMerge(merge));
        // The second merge writes over the first's rows, which the live point has moved by a row; the
        // third builds each row where it was.
        ExpectSameRows(merge, DataRowsOfMerge(merge, Pass::Refreshed), SteppedMerge(merge, true));
        ExpectSameRows(merge, DataRowsOfMerge(merge, Pass::Again), SteppedMerge(merge, true));
    }
}

// Two series take a walk of their own: a first merge, and a second one that refills the first's rows.
TEST(MergeDifferentialTest, TwoSeriesMatchOneStepAtATime) {
    for (int seed = 0; seed < kCases; ++seed) {
        CRandomMerge::Shape shape;
        shape.minSeries = 2;
        shape.maxSeries = 2;
        const CRandomMerge merge = MergeToStep(static_cast<std::uint64_t>(seed) + 100000u, shape);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectSameRows(merge, DataRowsOfMerge(merge), SteppedMerge(merge));
        ExpectSameRows(merge, DataRowsOfMerge(merge, Pass::Refreshed), SteppedMerge(merge, true));
        ExpectSameRows(merge, DataRowsOfMerge(merge, Pass::Again), SteppedMerge(merge, true));
    }
}

// Many series of few shared dates: past 16 series the common-dates walk jumps over the rest.
TEST(MergeDifferentialTest, CommonDatesOfManySeries) {
    for (int seed = 0; seed < 300; ++seed) {
        CRandomMerge::Shape shape;
        shape.maxSeries = 40;
        shape.maxRows = 200;
        shape.denseDates = seed % 4 != 0;
        shape.headerRows = false;
        shape.errorArrays = false;
        shape.uncopyableCells = false;
        shape.rule = Tools::NullCommonDatesOnly;
        const CRandomMerge merge(static_cast<std::uint64_t>(seed) * 7919u, shape);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(DataRowsOfMerge(merge), SteppedMerge(merge));
    }
}

}  // namespace
}  // namespace QUIL::DataProvider::Instrument
