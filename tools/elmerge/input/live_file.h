// Reading the live points of a --live file: lines SERIES,DATE,VALUES... where SERIES counts the series
// from 1 in command-line order and the values fill the series' columns other than the date, in order.
//
//   CCsvReader reader(text, "live.csv");
//   std::vector<CLivePoint> points = ReadLivePoints(reader, seriesWidths, /*dateColumn=*/0, dates);
//   CheckLivePointDate(points[0], prices, /*replacesNewest=*/false);  // just before applying it
#ifndef ELMERGE_LIVE_FILE_H
#define ELMERGE_LIVE_FILE_H

#include <cstddef>
#include <vector>

#include "input/csv_reader.h"
#include "input/fields.h"
#include "quil/holiday.h"
#include "quil/table.h"

namespace elmerge {

struct CLivePoint {
    std::size_t series = 0;  // from 0, among the series only
    QUIL::Row row;           // laid out as the series' rows, the date at the date column
    CSourcePosition date;    // where the date stands in the file, for messages
};

// seriesWidths holds the number of fields of each series' rows (0 for a series without points). Throws
// CInputError for an unknown series or one without points, a date that is not one in the given format,
// or a line whose number of values does not fit its series.
std::vector<CLivePoint> ReadLivePoints(CCsvReader& reader, const std::vector<std::size_t>& seriesWidths,
                                       int dateColumn, const CDateFormat& dates);

// A live point must keep its series' dates increasing: it must be later than the newest row, or, when it
// replaces the newest row, later than the row before it. Throws CInputError otherwise.
void CheckLivePointDate(const CLivePoint& point, const QUIL::RowTable& series, int dateColumn,
                        bool replacesNewest);

// Gap filling adds a row for every day the calendar accepts (every day, without one) after the series'
// newest row up to the point's day, less a row on the point's own date. Throws CInputError, naming the
// option, when that is more than maxRows rows (0: no limit): a point centuries ahead would fill the memory.
void CheckLivePointGap(const CLivePoint& point, const QUIL::RowTable& series, int dateColumn,
                       QUIL::IVQXHoliday* calendar, int maxRows);

}  // namespace elmerge

#endif  // ELMERGE_LIVE_FILE_H
