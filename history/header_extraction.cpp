// Header rows: taken off the top of the arrays once, kept, and put on top of every merged destination.
#include "quil/lumvar_element_merger.h"

#include <cstddef>
#include <memory>

#include "header_rows.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// What becomes of an array's date cell in a header row.
enum class DateTitle { Copied, Blanked, LeftOut };

void AppendHeaderCells(const std::vector<Variant>& source, std::size_t dateColumn, DateTitle title,
                       std::vector<Variant>& header) {
    for (std::size_t j = 0; j < source.size(); ++j) {
        if (j != dateColumn) {
            header.push_back(source[j]);
            continue;
        }
        switch (title) {
            case DateTitle::Copied:
                header.push_back(source[j]);
                break;
            case DateTitle::Blanked:
                header.emplace_back(L"");
                break;
            case DateTitle::LeftOut:
                break;
        }
    }
}

}  // namespace

HRESULT CLumvarElementMerger::ExtractHeaderArray(const std::vector<RowTable>& arrays) {
    const std::size_t headerRows = HeaderRowCount(m_nbHeaderRows);
    if (headerRows == 0 || !m_headerArray->empty()) {
        return S_OK;
    }
    if (arrays.empty()) {
        // Only error arrays: each header row is made of the first cell of every array's row.
        for (std::size_t h = 0; h < headerRows; ++h) {
            Row header = std::make_shared<std::vector<Variant>>();
            header->reserve(m_tDataArrays.size());
            for (const auto& entry : m_tDataArrays) {
                const Row& source = RowAt(*entry.second->rows, h);
                // An empty row has no first cell: an empty cell keeps the next arrays in their columns.
                header->push_back(source->empty() ? Variant() : source->front());
            }
            m_headerArray->push_back(std::move(header));
        }
        return S_OK;
    }

    const auto dateColumn = static_cast<std::size_t>(m_dateColumn);
    for (std::size_t h = 0; h < headerRows; ++h) {
        std::size_t width = 0;
        for (const RowTable& rows : arrays) {
            // Every array keeps at least one row below its header rows.
            if (h + 1 >= rows->size()) {
                return E_FAIL;
            }
            width += (*rows)[h]->size();
        }
        Row header = std::make_shared<std::vector<Variant>>();
        header->reserve(width);
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            DateTitle title = m_bMergeByDate ? DateTitle::LeftOut : DateTitle::Copied;
            if (i == 0) {
                const bool blank = m_bMergeByDate && m_bBlankDateTitle && h == 0 && !m_bNoDateColumn;
                title = blank ? DateTitle::Blanked : m_bNoDateColumn ? DateTitle::LeftOut : DateTitle::Copied;
            }
            AppendHeaderCells(*(*arrays[i])[h], dateColumn, title, *header);
        }
        m_headerArray->push_back(std::move(header));
    }
    // Only now that every header row is built; a table registered twice loses them once per registration.
    for (const RowTable& rows : arrays) {
        EraseFrontRows(*rows, headerRows);
    }
    return S_OK;
}

HRESULT CLumvarElementMerger::PutExtractedHeaderArray() {
    if (HeaderRowCount(m_nbHeaderRows) == 0 || m_headerArray->empty()) {
        return S_OK;
    }
    m_destArray->insert(m_destArray->begin(), m_headerArray->begin(), m_headerArray->end());
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
