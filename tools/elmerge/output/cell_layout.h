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

// A day of the proleptic Gregorian calendar.
struct CCivilDay {
    int year = 0;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to 31
};

// Day 0 counted from 0000-03-01.
inline constexpr long long kDayZeroFromMarch0000 = 693899;

// The day count of a valid civil day, by the 400-year cycle of the calendar (146097 days) counted from
// 0000-03-01, so that the leap day ends a year; the same as std::chrono's, without its checks.
constexpr long long DayCountOf(const CCivilDay& civil) {
    const long long year = civil.year - (civil.month <= 2 ? 1 : 0);
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (civil.month + (civil.month > 2 ? -3 : 9)) + 2) / 5 + civil.day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - kDayZeroFromMarch0000;
}

// The civil day of a day count, the inverse of DayCountOf.
constexpr CCivilDay CivilDayOf(long long dayCount) {
    const long long fromMarch0000 = dayCount + kDayZeroFromMarch0000;
    const long long era = (fromMarch0000 >= 0 ? fromMarch0000 : fromMarch0000 - 146096) / 146097;
    const long long dayOfEra = fromMarch0000 - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month,
            static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1)};
}

// The days of a month of a year.
constexpr unsigned DaysInMonth(int year, unsigned month) {
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 ? (leap ? 29 : 28) : 30 + ((month + month / 8) & 1);
}

static_assert(DayCountOf({1899, 12, 30}) == 0 && DayCountOf({1900, 1, 1}) == 2 &&
              DayCountOf({2024, 3, 1}) == 45352);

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
