// Error columns: the cells of the error arrays inserted into the merged destination.
#include "quil/lumvar_element_merger.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>

#include "error_cells.h"
#include "header_rows.h"
#include "refresh_log.h"

namespace QUIL::DataProvider::Instrument {
namespace {

using Registry = std::map<std::uint32_t, std::shared_ptr<CDataArray>>;

// The rows at the front of rows that its registrations as a data array (the destination aside) still
// carry as header rows, headerRows each: the merge takes them off after the error columns are in place.
std::size_t DataHeaderRows(const Registry& registry, const RowTable& rows, std::size_t headerRows,
                           const RowTable& destination) {
    std::size_t carried = 0;
    if (headerRows != 0 && rows != destination) {
        for (const auto& entry : registry) {
            carried += !entry.second->isErrorData && entry.second->rows == rows ? headerRows : 0;
        }
    }
    return std::min(carried, rows->size());
}

// Destination rows hold data: each error array's rows below the header rows its data registrations
// carry (dataHeaderRows each) go into its columns, row by row from firstRow, the destination lengthened
// with empty rows when an error array is longer.
void InsertErrorColumns(const Registry& registry, const std::vector<unsigned>& columnCounts,
                        std::size_t firstRow, std::size_t dataHeaderRows, const RowTable& destination) {
    std::deque<Row>& dest = *destination;
    std::vector<std::size_t> widths;
    std::vector<std::size_t> skipped;
    std::size_t longest = 0;
    for (const auto& entry : registry) {
        if (entry.second->isErrorData) {
            const std::deque<Row>& rows = *entry.second->rows;
            skipped.push_back(DataHeaderRows(registry, entry.second->rows, dataHeaderRows, destination));
            std::size_t widest = 0;
            for (auto row = rows.begin() + static_cast<std::ptrdiff_t>(skipped.back()); row != rows.end();
                 ++row) {
                widest = std::max(widest, (*row)->size());
            }
            widths.push_back(widest);
            longest = std::max(longest, rows.size() - skipped.back());
        }
    }
    const std::size_t errorWidth = std::accumulate(widths.begin(), widths.end(), std::size_t{0});
    const std::size_t dataWidth = std::accumulate(columnCounts.begin(), columnCounts.end(), std::size_t{0});
    while (dest.size() < longest + firstRow) {
        auto row = std::make_shared<std::vector<Variant>>();
        row->reserve(dataWidth + errorWidth);
        row->resize(dataWidth);
        dest.push_back(std::move(row));
    }
    if (errorWidth != 0) {  // else a walk over every row for nothing
        for (std::size_t i = firstRow; i < dest.size(); ++i) {
            dest[i]->reserve(dest[i]->size() + errorWidth);
        }
    }

    std::size_t column = columnCounts.empty() ? 0 : columnCounts.front();
    std::size_t nextCount = 1;
    auto width = widths.begin();
    auto skip = skipped.begin();
    std::vector<Variant> cells;
    cells.reserve(errorWidth);
    for (const auto& entry : registry) {
        if (!entry.second->isErrorData) {
            if (nextCount < columnCounts.size()) {
                column += columnCounts[nextCount++];
            }
            continue;
        }
        std::size_t destRow = firstRow;
        const std::deque<Row>& rows = *entry.second->rows;
        for (auto errorRow = rows.begin() + static_cast<std::ptrdiff_t>(*skip++); errorRow != rows.end();
             ++errorRow) {
            MakeErrorCells(errorRow->get(), *width, cells);
            InsertCellsAt(*RowAt(dest, destRow++), column, cells);
        }
        for (; destRow < dest.size(); ++destRow) {
            MakeErrorCells(nullptr, *width, cells);
            InsertCellsAt(*dest[destRow], column, cells);
        }
        column += *width++;
    }
}

// No data array: one row made of the first cell of each error array's row below the header rows.
void AppendFirstErrorCells(const Registry& registry, std::size_t headerRows, std::deque<Row>& dest) {
    auto row = std::make_shared<std::vector<Variant>>();
    row->reserve(registry.size());
    for (const auto& entry : registry) {
        if (entry.second->isErrorData) {
            const Row& source = RowAt(*entry.second->rows, headerRows);
            row->push_back(source->empty() ? Variant() : source->front());
        }
    }
    dest.push_back(std::move(row));
}

// Data arrays without data rows: one empty cell per error array in every (header) row, at a column
// that moves on by one per registered array.
void InsertEmptyErrorCells(const Registry& registry, std::size_t firstColumn, std::deque<Row>& dest) {
    if (dest.empty() || dest.front()->empty()) {
        return;
    }
    std::size_t column = firstColumn;
    std::vector<Variant> cell;
    for (const auto& entry : registry) {
        if (entry.second->isErrorData) {
            for (const Row& row : dest) {
                MakeErrorCells(nullptr, 1, cell);
                InsertCellsAt(*row, column, cell);
            }
        }
        ++column;
    }
}

}  // namespace

void CLumvarElementMerger::PutErrorData(bool headerWasEmpty, const std::vector<unsigned>& columnCounts,
                                        bool destHasRows, bool noDataArrays) {
    // Where a refresh finds the error columns of the rows it keeps.
    (*m_refreshLog).columnCounts = columnCounts;
    const std::size_t headerRows = HeaderRowCount(m_nbHeaderRows);
    if (destHasRows) {
        // On a later merge the error arrays no longer carry header rows, so their rows start below the
        // header rows actually kept, which an extraction that stopped early leaves fewer than asked for.
        const std::size_t keptHeaderRows = std::min(headerRows, m_headerArray->size());
        InsertErrorColumns(m_tDataArrays, columnCounts, headerWasEmpty ? 0 : keptHeaderRows,
                           headerWasEmpty ? headerRows : 0, m_destArray);
        if (headerWasEmpty) {
            for (const auto& entry : m_tDataArrays) {
                if (entry.second->isErrorData) {
                    EraseFrontRows(*entry.second->rows, headerRows);
                }
            }
        }
    } else if (noDataArrays) {
        AppendFirstErrorCells(m_tDataArrays, m_headerArray->size(), *m_destArray);
    } else if (headerWasEmpty) {
        InsertEmptyErrorCells(m_tDataArrays, m_bNoDateColumn ? 0 : 1, *m_destArray);
    }
}

}  // namespace QUIL::DataProvider::Instrument
