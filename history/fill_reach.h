// CFillReach: whether a point is near enough to a row's date to fill the row under a maximum fill age.
//
// In days, the age is the distance between the two day counts. In business days, it is the number of
// days the caller's calendar accepts among the days from the point's day (left out) to the row's day
// (counted), walking towards the row: a Friday's price is 0 business days old on Saturday and Sunday and 1
// on Monday (with weekends refused); a row on Saturday filled from Monday's point is 0 business days away.
//
// One object serves one merge or one gap filling, on one thread. It keeps a working copy of the calendar's
// name, which the calendar may replace, and frees whatever that holds when it goes. Business days are
// counted one calendar question per day, outwards from the point, and only until the count passes the
// limit; a Memo keeps the count for its point, so the next rows filled from the same point ask nothing
// more, in whatever order they come.
//
//   CFillReach reach(age);
//   CFillReach::Memo memo;                          // one per series
//   bool filled = reach.Reaches(memo, pointDate, rowDate);
#ifndef QUIL_HISTORY_FILL_REACH_H
#define QUIL_HISTORY_FILL_REACH_H

#include <cstdint>
#include <limits>

#include "fill_settings.h"
#include "quil/platform.h"

namespace QUIL::DataProvider::Instrument {

class CFillReach {
public:
    // What was learnt about the business days around one point.
    struct Memo {
        DATE pointDay = std::numeric_limits<DATE>::quiet_NaN();  // none yet
        int direction = 0;                                       // +1 towards later days, -1 earlier
        std::int64_t asked = 0;    // the days 1 .. asked away from the point were asked about
        std::int64_t counted = 0;  // the business days among them
        std::int64_t beyond = 0;   // the first day too many business days away; 0: not met yet
    };

    // Throws VariantError (E_OUTOFMEMORY) when the working copy of the calendar's name cannot be made.
    explicit CFillReach(CFillAge age);
    ~CFillReach();
    CFillReach(const CFillReach&) = delete;
    CFillReach& operator=(const CFillReach&) = delete;

    // True when the point dated point may fill the row dated row. A date that is NaN reaches nothing; in
    // business days neither does a day outside the years 100 to 9999, except on the point's own day.
    // An exception from the calendar passes through; memo then holds what was learnt before it.
    bool Reaches(Memo& memo, DATE point, DATE row);

private:
    bool ReachesInBusinessDays(Memo& memo, DATE point, DATE row);

    CFillAge m_age;
    BSTR m_calendar = nullptr;  // the working copy handed to the calendar
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_FILL_REACH_H
