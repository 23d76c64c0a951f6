#include "fill_reach.h"

#include <cmath>
#include <utility>

#include "day_range.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// Day counts carry times of day in their fractions, rounded; an age within half a millisecond of the
// limit is taken as the limit, so that a point one hour old reaches a row one hour away.
constexpr DATE kAgeTolerance = 0.5 / 86400000.0;

}  // namespace

CFillReach::CFillReach(CFillAge age) : m_age(std::move(age)) {
    if (m_age.unit == CFillAge::Unit::BusinessDays && m_age.calendar) {
        const BSTR name = m_age.calendar.get();
        m_calendar = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(name), SysStringByteLen(name));
        if (m_calendar == nullptr) {
            throw VariantError(E_OUTOFMEMORY);
        }
    }
}

CFillReach::~CFillReach() {
    SysFreeString(m_calendar);
}

bool CFillReach::Reaches(Memo& memo, DATE point, DATE row) {
    if (m_age.unit == CFillAge::Unit::Days) {
        return std::fabs(row - point) <= m_age.limit + kAgeTolerance;
    }
    return ReachesInBusinessDays(memo, point, row);
}

bool CFillReach::ReachesInBusinessDays(Memo& memo, DATE point, DATE row) {
    const DATE pointDay = std::floor(point);
    const DATE rowDay = std::floor(row);
    if (rowDay == pointDay) {
        return true;
    }
    if (!IsValidDay(pointDay) || !IsValidDay(rowDay)) {
        return false;  // NaN included
    }
    const int direction = rowDay > pointDay ? 1 : -1;
    if (memo.pointDay != pointDay || memo.direction != direction) {
        memo = Memo{pointDay, direction, 0, 0, 0};
    }
    const auto distance = static_cast<std::int64_t>(std::fabs(rowDay - pointDay));
    while (memo.beyond == 0 && memo.asked < distance) {
        const std::int64_t day = memo.asked + 1;
        const bool business =
            m_age.holidays->IsBusinessDay(m_calendar, pointDay + static_cast<DATE>(direction * day));
        memo.asked = day;
        if (business && ++memo.counted > static_cast<std::int64_t>(m_age.limit)) {
            memo.beyond = day;
        }
    }
    return memo.beyond == 0 || distance < memo.beyond;
}

}  // namespace QUIL::DataProvider::Instrument
