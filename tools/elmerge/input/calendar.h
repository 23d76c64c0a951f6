// CHolidayCalendar: the calendar that live-point gap filling asks which days get a row.
//
//   CHolidayCalendar calendar(/*skipWeekends=*/true, ReadHolidayDates(reader));
//   merger.AddRow(point, id, /*fillGaps=*/true, /*useHolidays=*/true, name, &calendar);
//
// A day gets a row unless it is a Saturday or a Sunday (when weekends are skipped) or one of the
// holiday dates. The time of day plays no part.
#ifndef ELMERGE_CALENDAR_H
#define ELMERGE_CALENDAR_H

#include <vector>

#include "input/csv_reader.h"
#include "input/fields.h"
#include "quil/holiday.h"

namespace elmerge {

class CHolidayCalendar : public QUIL::IVQXHoliday {
public:
    CHolidayCalendar(bool skipWeekends, std::vector<double> holidays);

    // The calendar's name is the tool's own choice and is not consulted.
    bool IsBusinessDay(BSTR& calendar, DATE date) override;

private:
    bool m_bSkipWeekends;
    std::vector<double> m_holidays;  // whole day counts, sorted
};

// The dates in the first field of every line (further fields, a holiday's name for instance, are left
// alone). Throws CInputError for a first field that is not a date in the given format.
std::vector<double> ReadHolidayDates(CCsvReader& reader, const CDateFormat& dates);

}  // namespace elmerge

#endif  // ELMERGE_CALENDAR_H
