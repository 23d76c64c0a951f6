// QUIL::IVQXHoliday: a holiday calendar that the caller implements for the gap filling of live rows.
//
// The library asks it about each day it is about to fill and keeps no pointer to it beyond the call; the
// calendar belongs to the caller, who also decides what the calendar string names.
//
//   class CWeekdays : public QUIL::IVQXHoliday {
//   public:
//       bool IsBusinessDay(BSTR& /*calendar*/, DATE date) override {
//           const long day = static_cast<long>(date) % 7;  // day 0 was a Saturday
//           return day != 0 && day != 1;
//       }
//   };
//   CWeekdays weekdays;
//   merger.AddRow(point, 1, /*fillGaps=*/true, /*useHolidays=*/true, calendarName, &weekdays);
#ifndef QUIL_HOLIDAY_H
#define QUIL_HOLIDAY_H

#include "quil/export.h"
#include "quil/platform.h"

namespace QUIL {

class QUIL_API IVQXHoliday {
public:
    IVQXHoliday();
    IVQXHoliday(const IVQXHoliday& other);
    IVQXHoliday& operator=(const IVQXHoliday& other);

    // True when a row is to be made for date in the calendar that calendar names; false skips the date
    // as a holiday.
    virtual bool IsBusinessDay(BSTR& calendar, DATE date) = 0;

    virtual ~IVQXHoliday();
};

}  // namespace QUIL

#endif  // QUIL_HOLIDAY_H
