// How a cell holds what the input reads and the output writes: a date as a day count, with the time of
// day as the fraction, and a whole number beyond 64 bits as a decimal's bytes.
#ifndef ELMERGE_CELL_LAYOUT_H
#define ELMERGE_CELL_LAYOUT_H

#include <chrono>
#include <cstddef>

#include "quil/variant.h"

namespace elmerge {

// Day 0 of the day counts.
inline constexpr std::chrono::sys_days kDayZero =
    std::chrono::year{1899} / std::chrono::month{12} / std::chrono::day{30};
inline constexpr int kSecondsPerDay = 86400;

// The most digits of a whole number kept exactly in a decimal cell: 96 bits hold every number of 28.
inline constexpr std::size_t kDecimalDigits = 28;
// Where the parts of a VT_DECIMAL cell lie, the same on the platform and in the stand-in: the scale and
// the sign bytes after the tag, the high 32 bits of the 96-bit magnitude, then its low 64 bits.
inline constexpr std::size_t kDecimalScale = 2, kDecimalSign = 3, kDecimalHigh = 4, kDecimalLow = 8;
inline constexpr unsigned char kDecimalNegative = 0x80;
static_assert(sizeof(VARIANT) >= 16, "a decimal takes the first 16 bytes of a cell");

__extension__ using DecimalMagnitude = unsigned __int128;  // GCC and Clang, mingw-w64 included

}  // namespace elmerge

#endif  // ELMERGE_CELL_LAYOUT_H
