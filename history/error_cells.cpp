#include "error_cells.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

namespace QUIL::DataProvider::Instrument {
namespace {

// Whether two cells hold the same value, where telling it is cheap: numbers, codes and flags of the same
// tag and bits, texts of the same characters. Any other cell counts as different, and is copied again.
bool SameCell(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) {
        return false;
    }
    switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_R8:
        case VT_DATE:
            return std::memcmp(&a.dblVal, &b.dblVal, sizeof a.dblVal) == 0;
        case VT_I4:
            return a.lVal == b.lVal;
        case VT_ERROR:
            return a.scode == b.scode;
        case VT_BOOL:
            return a.boolVal == b.boolVal;
        case VT_BSTR: {
            if (a.bstrVal == nullptr || b.bstrVal == nullptr) {
                return a.bstrVal == b.bstrVal;
            }
            const UINT bytes = SysStringByteLen(a.bstrVal);
            return bytes == SysStringByteLen(b.bstrVal) && std::memcmp(a.bstrVal, b.bstrVal, bytes) == 0;
        }
        default:
            return false;
    }
}

}  // namespace

void InsertCellsAt(std::vector<Variant>& row, std::size_t column, std::vector<Variant>& cells) {
    if (cells.empty()) {
        return;
    }
    if (row.size() < column) {
        row.resize(column);
    }
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(column), std::make_move_iterator(cells.begin()),
               std::make_move_iterator(cells.end()));
}

void MakeErrorCells(const std::vector<Variant>* source, std::size_t width, std::vector<Variant>& cells) {
    if (source != nullptr) {
        cells.assign(source->begin(), source->end());
    } else {
        cells.clear();
    }
    cells.resize(width);
}

void CErrorMoves::Apply(std::deque<Row>& dest, std::size_t headerRows) noexcept {
    for (Move& move : m_moves) {
        Row& row = dest[headerRows + move.index];
        if (move.replacement) {
            row = std::move(move.replacement);
            continue;
        }
        std::size_t cell = move.cells;
        for (const auto& [column, width] : m_positions) {
            for (std::size_t c = 0; c < width; ++c) {
                (*row)[column + c] = std::move(m_cells[cell++]);
            }
        }
    }
    m_moves.clear();
    m_cells.clear();
}

CErrorCells::CErrorCells(const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry,
                         const std::vector<Detail::CRefreshArray>& records,
                         const std::vector<unsigned>& layout)
    : m_layout(layout) {
    assert(records.size() == registry.size());
    m_entries.reserve(registry.size());
    std::size_t column = layout.empty() ? 0 : layout.front();
    std::size_t nextCount = 1;
    auto record = records.begin();
    for (const auto& entry : registry) {
        Entry placed;
        if (entry.second->isErrorData) {
            placed.rows = entry.second->rows.get();
            placed.width = record->widest;
            m_longest = std::max(m_longest, placed.rows->size());
            m_errorRows.push_back(placed.rows);
            m_positions.emplace_back(column, placed.width);
            column += placed.width;
        } else if (nextCount < layout.size()) {
            column += layout[nextCount++];
        }
        m_entries.push_back(placed);
        ++record;
    }
}

void CErrorCells::InsertInto(std::vector<Variant>& row, std::size_t dataIndex,
                             const std::vector<unsigned>& columnCounts) const {
    std::size_t column = columnCounts.empty() ? 0 : columnCounts.front();
    std::size_t nextCount = 1;
    std::vector<Variant> cells;
    for (const Entry& entry : m_entries) {
        if (entry.rows == nullptr) {
            if (nextCount < columnCounts.size()) {
                column += columnCounts[nextCount++];
            }
            continue;
        }
        MakeErrorCells(dataIndex < entry.rows->size() ? (*entry.rows)[dataIndex].get() : nullptr, entry.width,
                       cells);
        InsertCellsAt(row, column, cells);
        column += entry.width;
    }
}

bool CErrorCells::HoldsErrorCells(const std::vector<Variant>& row, std::size_t dataIndex) const {
    static const Variant kEmpty;
    for (std::size_t e = 0; e < m_errorRows.size(); ++e) {
        const std::deque<Row>& rows = *m_errorRows[e];
        const std::vector<Variant>* source = dataIndex < rows.size() ? rows[dataIndex].get() : nullptr;
        const auto [column, width] = m_positions[e];
        for (std::size_t c = 0; c < width; ++c) {
            const Variant& wanted = source != nullptr && c < source->size() ? (*source)[c] : kEmpty;
            if (!SameCell(row[column + c], wanted)) {
                return false;
            }
        }
    }
    return true;
}

void CErrorCells::StageMoves(const std::deque<Row>& dest, std::size_t headerRows, std::size_t from,
                             std::size_t to, std::size_t count, CErrorMoves& moves) const {
    if (from == to) {
        return;
    }
    moves.m_positions = m_positions;
    // Past the longest error array a row holds empty error cells, and takes them.
    const std::size_t reach = m_longest > std::min(from, to) ? m_longest - std::min(from, to) : 0;
    for (std::size_t k = 0; k < std::min(count, reach); ++k) {
        const Row& row = dest[headerRows + from + k];
        assert(m_positions.empty() || row->size() >= m_positions.back().first + m_positions.back().second);
        if (HoldsErrorCells(*row, to + k)) {
            continue;
        }
        CErrorMoves::Move move;
        move.index = to + k;
        std::vector<Variant>* target = nullptr;
        if (row.use_count() > 1) {  // held elsewhere too: the row is left as it is, a copy takes its place
            move.replacement = std::make_shared<std::vector<Variant>>(*row);
            target = move.replacement.get();
        }
        move.cells = moves.m_cells.size();
        for (std::size_t e = 0; e < m_errorRows.size(); ++e) {
            const std::deque<Row>& rows = *m_errorRows[e];
            const std::vector<Variant>* source = to + k < rows.size() ? rows[to + k].get() : nullptr;
            const auto [column, width] = m_positions[e];
            for (std::size_t c = 0; c < width; ++c) {
                const bool copied = source != nullptr && c < source->size();
                if (target != nullptr) {
                    (*target)[column + c] = copied ? (*source)[c] : Variant();
                } else {
                    moves.m_cells.push_back(copied ? (*source)[c] : Variant());
                }
            }
        }
        moves.m_moves.push_back(std::move(move));
    }
}

}  // namespace QUIL::DataProvider::Instrument
