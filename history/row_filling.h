// FillRow: writes a row's cells, in order, into a row taken from the spare rows (spare_rows.h) or a new
// one.
//
//   FillRow(*row, width, [&](auto& put) {
//       put(dateCell);
//       PutCells(put, source, 1, sourceWidth, filler);  // source's cells after its date, or fillers
//   });
//
// A row that has width cells already is written over, and a cell that holds, byte for byte, what it is to
// hold is left as it is: a refresh mostly builds its rows as they were, and then only reads them, copying
// no cell and leaving their cache lines clean. Any other row is emptied and filled by appending.
#ifndef QUIL_HISTORY_ROW_FILLING_H
#define QUIL_HISTORY_ROW_FILLING_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "quil/platform.h"
#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {

// Whether two cells are the same bytes, and so the same value: two cells never own the same payload. A
// value written with different bytes (unused bits) only costs a copy.
inline bool SameBytes(const VARIANT& a, const VARIANT& b) {
    static_assert(sizeof(VARIANT) % sizeof(std::uint64_t) == 0, "a cell is whole words");
    const auto* x = static_cast<const unsigned char*>(static_cast<const void*>(&a));
    const auto* y = static_cast<const unsigned char*>(static_cast<const void*>(&b));
    std::uint64_t difference = 0;
    for (std::size_t at = 0; at < sizeof(VARIANT); at += sizeof(std::uint64_t)) {
        std::uint64_t u = 0;
        std::uint64_t v = 0;
        std::memcpy(&u, x + at, sizeof u);  // word loads, not byte copies on the stack
        std::memcpy(&v, y + at, sizeof v);
        difference |= u ^ v;
    }
    return difference == 0;
}

// Puts cells over the cells of a row, one after another.
class COverwrite {
public:
    COverwrite(Variant* first, const Variant* end) : m_next(first), m_end(end) {}

    // A cell that already holds the value is kept; else a copy takes its place and the old payload goes
    // with the copy. A copy that throws leaves the cell as it was.
    void operator()(const Variant& cell) {
        assert(m_next != m_end);  // the caller puts exactly the row's width of cells
        if (!SameBytes(*m_next, cell)) {
            Variant copy(cell);
            std::swap(static_cast<VARIANT&>(*m_next), static_cast<VARIANT&>(copy));
        }
        ++m_next;
    }
    const Variant* Next() const { return m_next; }

private:
    Variant* m_next;
    [[maybe_unused]] const Variant* m_end;  // read by the assert only
};

// Puts cells after the cells of a row.
class CAppend {
public:
    explicit CAppend(std::vector<Variant>& cells) : m_cells(cells) {}

    void operator()(const Variant& cell) { m_cells.push_back(cell); }

private:
    std::vector<Variant>& m_cells;
};

// Puts source[from, to), or as many fillers when there is no source row.
template <typename Put>
inline void PutCells(Put& put, const Variant* source, std::size_t from, std::size_t to,
                     const Variant& filler) {
    if (source == nullptr) {
        for (std::size_t i = from; i < to; ++i) {
            put(filler);
        }
        return;
    }
    for (std::size_t i = from; i < to; ++i) {
        put(source[i]);
    }
}

// Calls fill(put) once, with a put that writes the width cells fill passes it into cells.
template <typename Fill>
inline void FillRow(std::vector<Variant>& cells, std::size_t width, const Fill& fill) {
    if (cells.size() == width) {
        COverwrite put(cells.data(), cells.data() + width);
        fill(put);
        assert(put.Next() == cells.data() + width);
        return;
    }
    cells.clear();
    if (cells.capacity() < width) {
        cells.reserve(width);
    }
    CAppend put(cells);
    fill(put);
    assert(cells.size() == width);
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_ROW_FILLING_H
