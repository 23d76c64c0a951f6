// Test access to the history merger's private state and steps.
#ifndef QUIL_TESTS_HISTORY_MERGER_PEER_H
#define QUIL_TESTS_HISTORY_MERGER_PEER_H

#include <vector>

#include "quil/lumvar_element_merger.h"

namespace QUIL::DataProvider::Instrument {

// Forwards to the private arrays and row-building steps of CLumvarElementMerger, so that a test
// can drive one step at a time. The array accessors return references into the merger, so writing
// through them changes its state.
struct LumvarElementMergerPeer {
    static RowTable& DestArray(CLumvarElementMerger& m) { return m.m_destArray; }
    static RowTable& HeaderArray(CLumvarElementMerger& m) { return m.m_headerArray; }
    static auto& Registry(CLumvarElementMerger& m) { return m.m_tDataArrays; }

    using Cursor = CLumvarElementMerger::cursor;
    // The merger is const here: progress lives in the caller's cursors, which a call moves on, so
    // successive calls must share them.
    static HRESULT BuildRow(const CLumvarElementMerger& m, const std::vector<RowTable>& arrays,
                            std::vector<Cursor>& cursors, Row& newRow, std::vector<unsigned>* columnCounts) {
        return m.BuildRow(arrays, cursors, newRow, columnCounts);
    }
    static bool IsFinished(const CLumvarElementMerger& m, const std::vector<RowTable>& arrays,
                           const std::vector<Cursor>& cursors) {
        return m.IsFinished(arrays, cursors);
    }
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_TESTS_HISTORY_MERGER_PEER_H
