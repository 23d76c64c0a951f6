// A calendar for the tests: refuses chosen days, records what it was asked, and can fail or swap the
// calendar string it is handed.
#ifndef QUIL_TESTS_HISTORY_CALENDAR_TESTING_H
#define QUIL_TESTS_HISTORY_CALENDAR_TESTING_H

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "quil/holiday.h"

namespace QUIL::Testing {

class CFakeCalendar : public IVQXHoliday {
public:
    explicit CFakeCalendar(std::set<double> refused = {}) : m_refused(std::move(refused)) {}

    bool IsBusinessDay(BSTR& calendar, DATE date) override {
        asked.push_back(date);
        names.push_back(calendar != nullptr ? std::wstring(calendar, SysStringLen(calendar)) : L"<null>");
        strings.push_back(calendar);
        if (failOn == date) {
            throw std::runtime_error("calendar unavailable");
        }
        if (swapString) {
            // The string is the callee's to replace: the library frees whatever it holds at the end.
            SysFreeString(calendar);
            calendar = SysAllocString(L"swapped");
        }
        return !m_refused.contains(date);
    }

    std::vector<double> asked;
    std::vector<std::wstring> names;
    std::vector<BSTR> strings;
    double failOn = -1e300;
    bool swapString = false;

private:
    std::set<double> m_refused;
};

}  // namespace QUIL::Testing

#endif  // QUIL_TESTS_HISTORY_CALENDAR_TESTING_H
