// Header rows: taken off the top of the arrays once, kept, and put on top of every merged destination.
#include "quil/lumvar_element_merger.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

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

// How the arrays' cells make a header row.
struct CHeaderLayout {
    std::size_t dateColumn;
    bool mergeByDate;
    bool blankDateTitle;
    bool noDateColumn;
};

DateTitle TitleOf(const CHeaderLayout& layout, std::size_t array, std::size_t h) {
    if (array != 0) {
        return layout.mergeByDate ? DateTitle::LeftOut : DateTitle::Copied;
    }
    if (layout.mergeByDate && layout.blankDateTitle && h == 0 && !layout.noDateColumn) {
        return DateTitle::Blanked;
    }
    return layout.noDateColumn ? DateTitle::LeftOut : DateTitle::Copied;
}

// Header row h: row h of every array in turn. Each array's row is copied before its end is tested, so a
// failed copy throws even where a later array, or this one, is too short. E_FAIL when an array holds no
// row below row h.
HRESULT BuildHeaderRow(const std::vector<RowTable>& arrays, const CHeaderLayout& layout, std::size_t h,
                       std::vector<Variant>& header) {
    std::size_t width = 0;
    for (const RowTable& rows : arrays) {
        width += h < rows->size() ? (*rows)[h]->size() : 0;
    }
    header.reserve(width);
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        const std::deque<Row>& rows = *arrays[i];
        if (h >= rows.size()) {
            return E_FAIL;
        }
        AppendHeaderCells(*rows[h], layout.dateColumn, TitleOf(layout, i, h), header);
        if (h + 1 >= rows.size()) {
            return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT CLumvarElementMerger::ExtractHeaderArray(const std::vector<RowTable>& arrays) {
    const std::size_t headerRows = HeaderRowCount(m_nbHeaderRows);
    if (headerRows == 0 || !m_headerArray->empty()) {
        return S_OK;
    }
    const HRESULT combined = CombineHeaderRows(arrays);
    if (combined != S_OK) {
        return combined;
    }
    // A table registered twice loses its header rows once per registration.
    for (const RowTable& rows : arrays) {
        EraseFrontRows(*rows, headerRows);
    }
    return S_OK;
}

HRESULT CLumvarElementMerger::CombineHeaderRows(const std::vector<RowTable>& arrays) {
    const std::size_t headerRows = HeaderRowCount(m_nbHeaderRows);
    if (headerRows == 0 || !m_headerArray->empty()) {
        return S_OK;
    }
    // The rows are built apart and moved in whole, so that a failed copy leaves the header table empty.
    std::deque<Row> built;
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
            built.push_back(std::move(header));
        }
        m_headerArray->swap(built);
        return S_OK;
    }

    const CHeaderLayout layout{static_cast<std::size_t>(m_dateColumn), m_bMergeByDate, m_bBlankDateTitle,
                               m_bNoDateColumn};
    HRESULT result = S_OK;
    for (std::size_t h = 0; h < headerRows && result == S_OK; ++h) {
        Row header = std::make_shared<std::vector<Variant>>();
        result = BuildHeaderRow(arrays, layout, h, *header);
        if (result == S_OK) {
            built.push_back(std::move(header));
        }
    }
    // The rows completed before an array ran out stay.
    m_headerArray->swap(built);
    return result;
}

HRESULT CLumvarElementMerger::PutExtractedHeaderArray() {
    if (HeaderRowCount(m_nbHeaderRows) == 0 || m_headerArray->empty()) {
        return S_OK;
    }
    m_destArray->insert(m_destArray->begin(), m_headerArray->begin(), m_headerArray->end());
    return S_OK;
}

}  // namespace QUIL::DataProvider::Instrument
