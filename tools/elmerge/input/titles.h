// The titles of the series' columns: prefixes put before them, and titles two files share.
//
//   PrefixTitles(series, "prices.", /*dateColumn=*/0);   // "Close" becomes "prices.Close"
//   CheckTitlesDiffer(allSeries, /*dateColumn=*/0);      // CInputError naming both files on a clash
//
// A column's title is what its header rows hold, all of them together; the date column has none of its
// own, since the merge shows one date column for all series.
#ifndef ELMERGE_TITLES_H
#define ELMERGE_TITLES_H

#include <cstddef>
#include <string>
#include <vector>

#include "input/series_file.h"

namespace elmerge {

// Puts prefix before the first header row's cell of every column but the date column.
void PrefixTitles(CSeries& series, const std::string& prefix, std::size_t dateColumn);

// Throws CInputError at the later of two columns of different series that have the same title.
void CheckTitlesDiffer(const std::vector<const CSeries*>& series, std::size_t dateColumn);

}  // namespace elmerge

#endif  // ELMERGE_TITLES_H
