// Reading series and error arrays from CSV into the library's tables, with the checks a merge relies on.
//
//   CCsvReader reader(text, "prices.csv");
//   QUIL::RowTable prices = ReadSeries(reader, {/*headerRows=*/1, /*dateColumn=*/0});
//
// The merge itself stops without a word at a date cell that is not a date, and walks every series as if
// it held strictly increasing dates, so a series that breaks either would give a wrong table: both are
// reported here as input errors instead, with the file, line and column.
#ifndef ELMERGE_SERIES_FILE_H
#define ELMERGE_SERIES_FILE_H

#include "csv_reader.h"
#include "quil/table.h"

namespace elmerge {

struct CSeriesLayout {
    int headerRows = 1;  // rows of titles above the dated rows
    int dateColumn = 0;  // from 0
};

// Header rows become text cells. Every later row must have as many fields as the first row after the
// header rows (the header rows too), a date in the date column and a date later than the row above.
// Other fields become numbers, empty cells or texts. Throws CInputError.
QUIL::RowTable ReadSeries(CCsvReader& reader, const CSeriesLayout& layout);

// Rows of messages, of any width: every field becomes a text cell, or an empty cell when it is empty.
QUIL::RowTable ReadErrorArray(CCsvReader& reader);

}  // namespace elmerge

#endif  // ELMERGE_SERIES_FILE_H
