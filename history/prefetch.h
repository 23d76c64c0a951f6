// Prefetch: asks for the cache line at an address ahead of its use. A walk of the rows of a table knows
// which rows it reads next, each three loads deep (its handle, the row object, its cells), better than
// the processor can guess them.
#ifndef QUIL_HISTORY_PREFETCH_H
#define QUIL_HISTORY_PREFETCH_H

namespace QUIL::DataProvider::Instrument {

// A null address asks for nothing.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_PREFETCH_H
