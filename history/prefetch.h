// Prefetch: asks for the cache line at an address ahead of its use. A walk of the rows of a table knows
// which rows it reads next, each three loads deep (its handle, the row object, its cells), better than
// the processor can guess them.
#ifndef QUIL_HISTORY_PREFETCH_H
#define QUIL_HISTORY_PREFETCH_H

#include <cstddef>
#include <deque>

#include "quil/table.h"

namespace QUIL::DataProvider::Instrument {

// Always inlined where the compiler allows it: GCC finds a function whose only effect is a prefetch free
// of side effects and drops the calls to it, prefetch and all, unless it was inlined before.
#if defined(__GNUC__)
#define QUIL_PREFETCH_INLINE [[gnu::always_inline]] inline
#else
#define QUIL_PREFETCH_INLINE inline
#endif

// A null address asks for nothing.
QUIL_PREFETCH_INLINE void Prefetch(const void* address) {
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
QUIL_PREFETCH_INLINE void PrefetchRowsBelow(const std::deque<Row>::const_iterator& at) {
    Prefetch((at - kObjectsAhead)->get());
    const Row& soon = *(at - kCellsAhead);
    Prefetch(soon ? soon->data() : nullptr);
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_PREFETCH_H
