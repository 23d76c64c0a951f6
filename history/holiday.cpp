// The calendar interface carries no state: its special members do nothing.
#include "quil/holiday.h"

namespace QUIL {

IVQXHoliday::IVQXHoliday() = default;
IVQXHoliday::IVQXHoliday(const IVQXHoliday& /*other*/) = default;
IVQXHoliday& IVQXHoliday::operator=(const IVQXHoliday& /*other*/) = default;
IVQXHoliday::~IVQXHoliday() = default;

}  // namespace QUIL
