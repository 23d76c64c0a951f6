// Reading series and error arrays from CSV into the library's tables, with the checks a merge relies on.
//
//   CCsvReader reader(text, "prices.csv");
//   CSeries prices = ReadSeries(reader, layout);   // layout: header rows, date column, date format...
//
// The merge itself stops without a word at a date cell that is not a date, and walks every series as if
// it held strictly increasing dates, so a series that breaks either would give a wrong table: both are
// reported here as input errors instead, with the file, line and column. A file whose dates run newest
// first is turned round, so that the tables always hold the oldest row first.
#ifndef ELMERGE_SERIES_FILE_H
#define ELMERGE_SERIES_FILE_H

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "input/csv_reader.h"
#include "input/fields.h"
#include "quil/table.h"

namespace elmerge {

// A file of the run: a series, or an error array.
struct CInput {
    std::string path;
    bool isErrorData = false;  // rows of messages placed between the series
};

enum class InputOrder { Auto, OldestFirst, NewestFirst };

struct CSeriesLayout {
    int headerRows = 1;  // rows of titles above the dated rows
    int dateColumn = 0;  // from 0
    CDateFormat dates;
    InputOrder order = InputOrder::Auto;            // Auto: either order, the first two dates tell which
    unsigned threads = 1;                           // parts of a large file read side by side
    std::atomic<std::size_t>* bytesRead = nullptr;  // when given, counts the bytes read as they are
};

struct CSeries {
    QUIL::RowTable table;                              // the header rows, then the dated rows oldest first
    std::vector<std::vector<CSourcePosition>> titles;  // where each header cell stands, for messages
    bool hasPoints = false;                            // false: only header rows
};

// Header rows become text cells. Every later row must have as many fields as the first row after the
// header rows (the header rows too), a date in the date column and a date later (newest first: earlier)
// than the row above. Other fields become numbers, empty cells or texts. A file of header rows alone is a
// series without points; an empty file is an error. Throws CInputError.
CSeries ReadSeries(CCsvReader& reader, const CSeriesLayout& layout);

// Rows of messages, of any width: every field becomes a text cell, or an empty cell when it is empty.
QUIL::RowTable ReadErrorArray(CCsvReader& reader);

}  // namespace elmerge

#endif  // ELMERGE_SERIES_FILE_H
