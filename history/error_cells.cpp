#include "error_cells.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace QUIL::DataProvider::Instrument {
namespace {

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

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
            return Bits(a.dblVal) == Bits(b.dblVal);  // a zero keeps its sign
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

// The row index of an error array, or null past its end.
const std::vector<Variant>* RowOf(const std::deque<Row>& rows, std::size_t index) {
    return index < rows.size() ? rows[index].get() : nullptr;
}

// The cell an error row (null: past the array's end) puts into its error column c: its own, or an empty
// one past its width.
const Variant& ErrorCell(const std::vector<Variant>* row, std::size_t c) {
    static const Variant kEmpty;
    return row != nullptr && c < row->size() ? (*row)[c] : kEmpty;
}

// Whether the cells that rows a and b put into width error columns are the same.
bool SameErrorCells(const std::vector<Variant>* a, const std::vector<Variant>* b, std::size_t width) {
    for (std::size_t c = 0; c < width; ++c) {
        if (!SameCell(ErrorCell(a, c), ErrorCell(b, c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::size_t> ErrorRowChanges(const std::deque<Row>& rows, std::size_t width) {
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!SameErrorCells(rows[i - 1].get(), rows[i].get(), width)) {
            changes.push_back(i);
        }
    }
    changes.push_back(rows.size());
    return changes;
}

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
            m_changes.insert(m_changes.end(), record->changes.begin(), record->changes.end());
            column += placed.width;
        } else if (nextCount < layout.size()) {
            column += layout[nextCount++];
        }
        m_entries.push_back(placed);
        ++record;
    }
    std::sort(m_changes.begin(), m_changes.end());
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
        MakeErrorCells(RowOf(*entry.rows, dataIndex), entry.width, cells);
        InsertCellsAt(row, column, cells);
        column += entry.width;
    }
}

bool CErrorCells::HoldsErrorCells(const std::vector<Variant>& row, std::size_t dataIndex) const {
    for (std::size_t e = 0; e < m_errorRows.size(); ++e) {
        const std::vector<Variant>* source = RowOf(*m_errorRows[e], dataIndex);
        const auto [column, width] = m_positions[e];
        for (std::size_t c = 0; c < width; ++c) {
            if (!SameCell(row[column + c], ErrorCell(source, c))) {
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
    // A row that moves from index p to q keeps its cells unless a change lies in (min(p, q), max(p, q)]:
    // for a change c, the rows k (p = from + k, q = to + k) from c - distance - low to before c - low.
    const std::size_t low = std::min(from, to);
    const std::size_t distance = std::max(from, to) - low;
    std::size_t next = 0;  // the rows before it are staged or keep their cells
    for (const std::size_t change : m_changes) {
        const std::size_t end = std::min(count, change > low ? change - low : 0);
        for (std::size_t k = std::max(next, change > low + distance ? change - low - distance : 0); k < end;
             ++k) {
            StageMove(dest[headerRows + from + k], to + k, moves);
        }
        next = std::max(next, end);
    }
}

void CErrorCells::StageMove(const Row& row, std::size_t index, CErrorMoves& moves) const {
    assert(m_positions.empty() || row->size() >= m_positions.back().first + m_positions.back().second);
    if (HoldsErrorCells(*row, index)) {
        return;
    }
    CErrorMoves::Move move;
    move.index = index;
    std::vector<Variant>* target = nullptr;
    if (row.use_count() > 1) {  // held elsewhere too: the row is left as it is, a copy takes its place
        move.replacement = std::make_shared<std::vector<Variant>>(*row);
        target = move.replacement.get();
    }
    move.cells = moves.m_cells.size();
    for (std::size_t e = 0; e < m_errorRows.size(); ++e) {
        const std::vector<Variant>* source = RowOf(*m_errorRows[e], index);
        const auto [column, width] = m_positions[e];
        for (std::size_t c = 0; c < width; ++c) {
            if (target != nullptr) {
                (*target)[column + c] = ErrorCell(source, c);
            } else {
                moves.m_cells.push_back(ErrorCell(source, c));
            }
        }
    }
    moves.m_moves.push_back(std::move(move));
}

}  // namespace QUIL::DataProvider::Instrument
