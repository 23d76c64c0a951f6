// Writing a table as CSV: a field is quoted only when it holds a comma, a quote or a line break; dates
// are ISO dates and numbers take the shortest form that reads back to the same double. Lines end with
// LF, and a row narrower than the widest is padded with empty fields so that every line has as many.
//
//   WriteCsv(merged, output);             // row by row into an ITextOutput (a COutputFile)
//   std::string csv = WriteCsv(merged);   // "Date,Close\n2024-03-01,101.25\n..."
#ifndef ELMERGE_CSV_WRITER_H
#define ELMERGE_CSV_WRITER_H

#include <string>

#include "quil/table.h"
#include "text_output.h"

namespace elmerge {

// Writes the table to output a row at a time; what output throws goes through.
void WriteCsv(const QUIL::RowTable& table, ITextOutput& output);
std::string WriteCsv(const QUIL::RowTable& table);

// The widest row of the table, in cells.
std::size_t TableWidth(const QUIL::RowTable& table);

}  // namespace elmerge

#endif  // ELMERGE_CSV_WRITER_H
