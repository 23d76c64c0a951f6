// CHeaderRollback: puts back what a merge took off its arrays when the merge does not complete.
//
// The merge that finds the header table empty takes the header rows off the data arrays at its start and
// off the error arrays at its end. Should a copy or an allocation throw in between, the next merge would
// find the header table filled and the error arrays still topped by their header rows. The rollback
// copies the rows of the data arrays before anything is taken; unless told that the merge completed, it
// gives the arrays their rows back and empties the header table again, with operations that cannot throw.
//
//   CHeaderRollback rollback(m_headerArray, m_nbHeaderRows, arrays, m_destArray);
//   ...                  // the steps of the merge, which may throw
//   rollback.Keep();     // the merge completed: what it took stays taken
#ifndef QUIL_HISTORY_HEADER_ROLLBACK_H
#define QUIL_HISTORY_HEADER_ROLLBACK_H

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "quil/table.h"

namespace QUIL::DataProvider::Instrument {

class CHeaderRollback {
public:
    // Prepares nothing unless header rows are to be taken (a positive count and an empty header table).
    // The destination, which a merge empties and refills whatever happens, is not put back.
    CHeaderRollback(const RowTable& headerArray, std::int32_t nbHeaderRows,
                    const std::vector<RowTable>& arrays, const RowTable& destination);
    ~CHeaderRollback();
    CHeaderRollback(const CHeaderRollback&) = delete;
    CHeaderRollback& operator=(const CHeaderRollback&) = delete;

    // The merge completed, or stopped with a result: nothing is put back.
    void Keep() noexcept { m_headerArray = nullptr; }

private:
    RowTable m_headerArray;                                     // null: nothing to put back
    std::vector<std::pair<RowTable, std::deque<Row>>> m_saved;  // each data table once, with its rows
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_HEADER_ROLLBACK_H
