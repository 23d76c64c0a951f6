// The day counts the history merger turns into calendar days (gap filling, business-day ages).
#ifndef QUIL_HISTORY_DAY_RANGE_H
#define QUIL_HISTORY_DAY_RANGE_H

#include "quil/platform.h"

namespace QUIL {

// Day counts of the years 100 to 9999: 1 January 100 is day -657434 and 31 December 9999 day 2958465
// (the fraction of a negative day count is still the time within that day).
inline bool IsValidDay(DATE day) {
    return day > -657435.0 && day < 2958466.0;
}

}  // namespace QUIL

#endif  // QUIL_HISTORY_DAY_RANGE_H
