// Prefetch: asks for the cache line at an address ahead of its use. A walk of the rows of a table knows
// which rows it reads next, each three loads deep (its handle, the row object, its cells), better than
// the processor can guess them.
#ifndef QUIL_HISTORY_PREFETCH_H
#define QUIL_HISTORY_PREFETCH_H

#include <cstddef>
#include <deque>

#include "quil/table.h"

namespace QUIL::DataProvider::Instrument {

// A null address asks for nothing.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// How far below the current row a walk asks for the row objects and, once those are on their way, the
// cells.
inline constexpr std::ptrdiff_t kObjectsAhead = 8;
inline constexpr std::ptrdiff_t kCellsAhead = 4;

// Asks for the row object kObjectsAhead rows below at and the cells kCellsAhead rows below it; the table
// must hold at least kObjectsAhead rows below at.
inline void PrefetchRowsBelow(const std::deque<Row>::const_iterator& at) {
    Prefetch((at - kObjectsAhead)->get());
    const Row& soon = *(at - kCellsAhead);
    Prefetch(soon ? soon->data() : nullptr);
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_PREFETCH_H
