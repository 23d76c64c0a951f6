// The merge driver: header rows, data rows by date or side by side, then the error columns.
#include "quil/lumvar_element_merger.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "header_rows.h"
#include "merge_by_date.h"
#include "row_filling.h"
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

// The index of each array's first row to merge: below the header rows its registrations lose when the
// merge completes (headerRows each), all of its rows when it holds no more.
std::vector<std::size_t> FirstDataRows(const std::vector<RowTable>& arrays, std::size_t headerRows) {
    std::vector<std::size_t> firstRows(arrays.size(), 0);
    if (headerRows == 0) {
        return firstRows;
    }
    std::vector<std::pair<const std::deque<Row>*, std::size_t>> tables;  // each registration's table
    tables.reserve(arrays.size());
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        tables.emplace_back(arrays[f].get(), f);
    }
    std::sort(tables.begin(), tables.end());
    for (std::size_t i = 0; i < tables.size();) {
        std::size_t end = i;
        while (end < tables.size() && tables[end].first == tables[i].first) {
            ++end;
        }
        const std::size_t first = std::min(tables[i].first->size(), (end - i) * headerRows);
        for (; i < end; ++i) {
            firstRows[tables[i].second] = first;
        }
    }
    return firstRows;
}

// Empties the header table again unless told that the merge completed, so that a merge that throws
// leaves it as it found it.
class CHeaderTableReset {
public:
    CHeaderTableReset(const RowTable& headerArray, bool reset)
        : m_headerArray(reset ? headerArray : nullptr) {}
    ~CHeaderTableReset() {
        if (m_headerArray) {
            m_headerArray->clear();
        }
    }
    CHeaderTableReset(const CHeaderTableReset&) = delete;
    CHeaderTableReset& operator=(const CHeaderTableReset&) = delete;
    void Keep() noexcept { m_headerArray = nullptr; }

private:
    RowTable m_headerArray;  // null: nothing to reset
};

// Row i of every array next to the others, aligned on the first rows when ascending and on the last
// rows otherwise. An array occupies the width of its first row; an array without rows occupies none,
// and a row narrower than the first is completed with empty cells.
void MergeSideBySide(const std::vector<RowTable>& arrays, const std::vector<std::size_t>& firstRows,
                     bool ascending, CSpareRows& spares, std::deque<Row>& dest,
                     std::vector<unsigned>& columnCounts) {
    columnCounts.push_back(0);
    std::vector<std::size_t> widths;
    const std::size_t width = SideBySideWidths(arrays, &firstRows, widths);
    std::size_t rowCount = 0;
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        rowCount = std::max(rowCount, arrays[f]->size() - firstRows[f]);
    }
    if (rowCount == 0) {
        return;
    }
    columnCounts.insert(columnCounts.end(), widths.begin(), widths.end());

    for (std::size_t i = 0; i < rowCount; ++i) {
        Row row = spares.Take(width);
        FillRow(*row, width,
                [&](auto& put) { PutSideBySideCells(put, arrays, &firstRows, widths, i, ascending); });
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
    // The header rows are combined now but stay in the arrays until nothing else can fail: the merge
    // starts below them, and one that throws leaves the arrays and the header table as they were.
    const std::size_t headerRows = HeaderRowCount(m_nbHeaderRows);
    CHeaderTableReset reset(m_headerArray, headerRows != 0 && headerWasEmpty);
    const HRESULT combined = CombineHeaderRows(arrays);
    if (combined != S_OK) {
        reset.Keep();
        return combined;
    }
    const std::size_t extracted = headerWasEmpty && !arrays.empty() ? headerRows : 0;
    std::vector<std::size_t> firstRows = FirstDataRows(arrays, extracted);
    // The destination is emptied; the rows of it that nobody else holds are refilled by this merge.
    CSpareRows spares(*m_destArray);
    // The destination registered as an array has no rows for this merge, now that it is emptied: read
    // while the merge appends to it, it would make each row wider than the last.
    for (std::size_t f = 0; f < arrays.size(); ++f) {
        if (arrays[f] == m_destArray) {
            arrays[f] = std::make_shared<std::deque<Row>>();
            firstRows[f] = 0;
        }
    }

    std::vector<unsigned> columnCounts;
    if (!arrays.empty()) {
        if (m_bMergeByDate) {
            MergeByDate(settings, arrays, firstRows, spares, *m_destArray, columnCounts);
        } else {
            MergeSideBySide(arrays, firstRows, m_bAscending, spares, *m_destArray, columnCounts);
        }
    }

    const bool destHasRows = !m_destArray->empty();
    PutExtractedHeaderArray();
    PutErrorData(headerWasEmpty, columnCounts, destHasRows, arrays.empty());
    // Nothing can fail from here: the header rows leave the arrays, once per registration.
    for (const RowTable& rows : arrays) {
        EraseFrontRows(*rows, extracted);
    }
    reset.Keep();
    destination = m_destArray;
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
