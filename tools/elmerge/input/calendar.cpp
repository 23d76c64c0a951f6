/*
 * Decides whether a date is a business day from its weekday and a sorted list of holidays, which
 * can be read from the first fields of a CSV text.
 */
#include "input/calendar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace elmerge {
namespace {

// Day 0, 1899-12-30, was a Saturday: a weekday number 0 is a Saturday and 1 a Sunday.
bool IsWeekend(double day) {
    // Day 45352 leaves 6, a Friday. fmod keeps the sign of its argument, so day -1 leaves -1 and
    // becomes 6, also a Friday.
    double weekday = std::fmod(std::floor(day), 7.0);
    if (weekday < 0) {
        weekday += 7;  // days before day 0
    }
    return weekday < 2;
}

}  // namespace

CHolidayCalendar::CHolidayCalendar(bool skipWeekends, std::vector<double> holidays)
    : m_bSkipWeekends(skipWeekends), m_holidays(std::move(holidays)) {
    for (double& day : m_holidays) {
        // Whole days on both sides let the binary search in IsBusinessDay match by equality.
        day = std::floor(day);
    }
    std::sort(m_holidays.begin(), m_holidays.end());
}

bool CHolidayCalendar::IsBusinessDay(BSTR& /*calendar*/, DATE date) {
    if (m_bSkipWeekends && IsWeekend(date)) {
        return false;
    }
    return !std::binary_search(m_holidays.begin(), m_holidays.end(), std::floor(date));
}

std::vector<double> ReadHolidayDates(CCsvReader& reader, const CDateFormat& format) {
    std::vector<double> dates;
    CCsvRecord record;
    while (reader.Next(record)) {
        // A record from Next has at least one field, so fields[0] exists.
        dates.push_back(ReadDate(reader, record.fields[0], format));
    }
    return dates;
}

}  // namespace elmerge
