// The merge driver: header rows, data rows by date or side by side, then the error columns.
#include "quil/lumvar_element_merger.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "header_rollback.h"
#include "merge_by_date.h"
#include "side_by_side_row.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {
namespace {

std::vector<RowTable> CollectDataArrays(
    const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry) {
    std::vector<RowTable> arrays;
    arrays.reserve(registry.size());
    for (const auto& entry : registry) {
        if (!entry.second->isErrorData) {
            arrays.push_back(entry.second->rows);
        }
    }
    return arrays;
}

// Row i of every array next to the others, aligned on the first rows when ascending and on the last
// rows otherwise. An array occupies the width of its first row; an array without rows occupies none,
// and a row narrower than the first is completed with empty cells.
void MergeSideBySide(const std::vector<RowTable>& arrays, bool ascending, CSpareRows& spares,
                     std::deque<Row>& dest, std::vector<unsigned>& columnCounts) {
    columnCounts.push_back(0);
    std::vector<std::size_t> widths;
    const std::size_t width = SideBySideWidths(arrays, widths);
    std::size_t rowCount = 0;
    for (const RowTable& rows : arrays) {
        rowCount = std::max(rowCount, rows->size());
    }
    if (rowCount == 0) {
        return;
    }
    columnCounts.insert(columnCounts.end(), widths.begin(), widths.end());

    for (std::size_t i = 0; i < rowCount; ++i) {
        Row row = spares.Take(width);
        AppendSideBySideCells(arrays, widths, i, ascending, *row);
        dest.push_back(std::move(row));
    }
}

}  // namespace

HRESULT CLumvarElementMerger::Merge(RowTable& destination) {
    const std::unique_ptr<CSeriesFills> fills =
        m_bMergeByDate && !m_tDataArrays.empty()
            ? CSeriesFills::ForMerge(m_fillSettings.get(), m_typeNull, m_tDataArrays)
            : nullptr;
    const CMergeSettings settings{m_typeNull,       m_dateColumn,
                                  m_bNoDateColumn,  m_rowLimit > 0 ? static_cast<std::size_t>(m_rowLimit) : 0,
                                  m_bKeepFirstRows, m_bAscending,
                                  fills.get()};
    if (m_bIncrementalRefresh) {
        return MergeFromRefreshLog(destination, settings);
    }
    return MergeInFull(destination, settings);
}

HRESULT CLumvarElementMerger::MergeInFull(RowTable& destination, const CMergeSettings& settings) {
    if (m_tDataArrays.empty()) {
        return E_FAIL;
    }
    std::vector<RowTable> arrays = CollectDataArrays(m_tDataArrays);
    const bool headerWasEmpty = m_headerArray->empty();
    // A merge that throws leaves the arrays and the header table as they were, so the next one gives the
    // table this one would have given.
    CHeaderRollback rollback(m_headerArray, m_nbHeaderRows, arrays, m_destArray);
    const HRESULT extracted = ExtractHeaderArray(arrays);
    if (extracted != S_OK) {
        rollback.Keep();
        return extracted;
    }
    // The destination is emptied; the rows of it that nobody else holds are refilled by this merge.
    CSpareRows spares(*m_destArray);
    // The destination registered as an array has no rows for this merge, now that it is emptied: read
    // while the merge appends to it, it would make each row wider than the last.
    for (RowTable& rows : arrays) {
        if (rows == m_destArray) {
            rows = std::make_shared<std::deque<Row>>();
        }
    }

    std::vector<unsigned> columnCounts;
    if (!arrays.empty()) {
        if (m_bMergeByDate) {
            MergeByDate(settings, arrays, spares, *m_destArray, columnCounts);
        } else {
            MergeSideBySide(arrays, m_bAscending, spares, *m_destArray, columnCounts);
        }
    }

    const bool destHasRows = !m_destArray->empty();
    PutExtractedHeaderArray();
    PutErrorData(headerWasEmpty, columnCounts, destHasRows, arrays.empty());
    rollback.Keep();
    destination = m_destArray;
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
