// The merge driver: header rows, data rows by date or side by side, then the error columns.
#include <algorithm>
#include <cstddef>
#include <memory>

#include "quil/lumvar_element_merger.h"
#include "row_builder.h"
#include "spare_rows.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Cursor = CRowBuilder::Cursor;

// The settings of a merge by date that the driver applies around the row builder.
struct CByDateOptions {
    std::size_t rowLimit;  // 0: no limit
    bool keepFirstRows;
    bool ascending;
    bool noDateColumn;
};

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

// With keepFirstRows only the oldest rowLimit rows stay, so the rows produced first (the newest) would be
// built only to be removed. Counts the rows the loop would produce, then moves the cursors past the surplus
// without building it; the column counts still come from the first of them. Returns the number passed over.
std::size_t PassOverTrimmedRows(CRowBuilder& builder, const std::vector<RowTable>& arrays,
                                std::vector<Cursor>& cursors, std::size_t rowLimit,
                                std::vector<unsigned>& columnCounts) {
    std::vector<Cursor> probe = cursors;
    std::size_t total = 0;
    while (!CRowBuilder::IsFinished(arrays, probe)) {
        const HRESULT passed = builder.Skip(arrays, probe, nullptr);
        if (passed == E_FAIL) {
            break;
        }
        total += passed == S_OK ? 1 : 0;
    }
    const std::size_t surplus = total > rowLimit ? total - rowLimit : 0;
    std::size_t passed = 0;
    while (passed < surplus) {
        const HRESULT skipped = builder.Skip(arrays, cursors, passed == 0 ? &columnCounts : nullptr);
        if (skipped == E_FAIL) {
            break;
        }
        passed += skipped == S_OK ? 1 : 0;
    }
    return passed;
}

// Rows from the newest date to the oldest, pushed so that ascending gives oldest first.
void MergeByDate(CRowBuilder& builder, const std::vector<RowTable>& arrays, const CByDateOptions& options,
                 std::deque<Row>& dest, std::vector<unsigned>& columnCounts) {
    std::vector<Cursor> cursors = CRowBuilder::CursorsAtLastRows(arrays);
    columnCounts.push_back(options.noDateColumn ? 0 : 1);
    const bool limitKeepsFirst = options.rowLimit != 0 && options.keepFirstRows;
    std::size_t produced =
        limitKeepsFirst ? PassOverTrimmedRows(builder, arrays, cursors, options.rowLimit, columnCounts) : 0;
    while (!CRowBuilder::IsFinished(arrays, cursors)) {
        Row row;
        const HRESULT built = builder.Build(arrays, cursors, row, produced == 0 ? &columnCounts : nullptr);
        if (built == E_FAIL) {
            break;
        }
        if (built != S_OK) {
            continue;  // points consumed without a row
        }
        if (options.ascending) {
            dest.push_front(std::move(row));
        } else {
            dest.push_back(std::move(row));
        }
        ++produced;
        if (options.rowLimit != 0 && !options.keepFirstRows && produced == options.rowLimit) {
            break;
        }
    }
    // Keeping the first rows needs no trim here: the newest rows it would remove were passed over unbuilt.
}

// Row i of every array next to the others, aligned on the first rows when ascending and on the last
// rows otherwise. An array occupies the width of its first row; an array without rows occupies none,
// and a row narrower than the first is completed with empty cells.
void MergeSideBySide(const std::vector<RowTable>& arrays, bool ascending, CSpareRows& spares,
                     std::deque<Row>& dest, std::vector<unsigned>& columnCounts) {
    columnCounts.push_back(0);
    std::size_t rowCount = 0;
    std::size_t width = 0;
    std::vector<std::size_t> widths;
    widths.reserve(arrays.size());
    for (const RowTable& rows : arrays) {
        rowCount = std::max(rowCount, rows->size());
        widths.push_back(rows->empty() ? 0 : rows->front()->size());
        width += widths.back();
    }
    if (rowCount == 0) {
        return;
    }
    columnCounts.insert(columnCounts.end(), widths.begin(), widths.end());

    for (std::size_t i = 0; i < rowCount; ++i) {
        Row row = spares.Take(width);
        for (std::size_t f = 0; f < arrays.size(); ++f) {
            const std::deque<Row>& rows = *arrays[f];
            std::size_t copied = 0;
            if (i < rows.size()) {
                const std::vector<Variant>& source = *rows[ascending ? i : rows.size() - 1 - i];
                copied = std::min(widths[f], source.size());
                for (std::size_t c = 0; c < copied; ++c) {
                    row->push_back(source[c]);
                }
            }
            for (std::size_t c = copied; c < widths[f]; ++c) {
                row->emplace_back();
            }
        }
        dest.push_back(std::move(row));
    }
}

}  // namespace

HRESULT CLumvarElementMerger::Merge(RowTable& destination) {
    if (m_tDataArrays.empty()) {
        return E_FAIL;
    }
    std::vector<RowTable> arrays = CollectDataArrays(m_tDataArrays);
    const bool headerWasEmpty = m_headerArray->empty();
    const HRESULT extracted = ExtractHeaderArray(arrays);
    if (extracted != S_OK) {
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
            CRowBuilder builder(m_typeNull, m_dateColumn, m_bNoDateColumn);
            builder.ReuseRowsFrom(&spares);
            builder.JumpToCommonDates(true);
            const CByDateOptions options{m_rowLimit > 0 ? static_cast<std::size_t>(m_rowLimit) : 0,
                                         m_bKeepFirstRows, m_bAscending, m_bNoDateColumn};
            MergeByDate(builder, arrays, options, *m_destArray, columnCounts);
        } else {
            MergeSideBySide(arrays, m_bAscending, spares, *m_destArray, columnCounts);
        }
    }

    const bool destHasRows = !m_destArray->empty();
    PutExtractedHeaderArray();
    PutErrorData(headerWasEmpty, columnCounts, destHasRows, arrays.empty());
    destination = m_destArray;
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
