// Writing a table as CSV: a field is quoted only when it holds the delimiter (a comma unless told
// otherwise), a quote or a line break; dates are ISO dates, those of a column all with the time when any
// has one, and numbers take the shortest form that reads back to the same double. Lines end with LF, and
// a row narrower than the widest is padded with empty fields so that every line has as many.
//
//   WriteCsv(merged, output);                   // a block of rows at a time into an ITextOutput
//   WriteCsv(merged, output, {/*threads=*/8});  // blocks formatted side by side, written in order
//   std::string csv = WriteCsv(merged);         // "Date,Close\n2024-03-01,101.25\n..."
//   AppendCsv(text, window, ';');               // formatted into a string of the caller's
#ifndef ELMERGE_CSV_WRITER_H
#define ELMERGE_CSV_WRITER_H

#include <cstddef>
#include <string>

#include "output/text_output.h"
#include "quil/table.h"

namespace elmerge {

struct CCsvWriting {
    unsigned threads = 1;              // threads formatting blocks at once; 1: the calling thread alone
    std::size_t rowsPerBlock = 16384;  // rows formatted and written at a time (0 counts as 1)
    char delimiter = ',';              // between fields; not a quote or a line break
};

// Writes the table to output a block of rows at a time, the same text whatever the settings. The table
// must not change meanwhile: other threads read its rows. What output throws, or a cell that cannot be
// written, goes through once the blocks being formatted are done.
void WriteCsv(const QUIL::RowTable& table, ITextOutput& output, const CCsvWriting& how = {});
// The whole table's text, formatted straight into out (a window's rows, formatted on a thread of its own).
void AppendCsv(std::string& out, const QUIL::RowTable& table, char delimiter = ',');
std::string WriteCsv(const QUIL::RowTable& table);

}  // namespace elmerge

#endif  // ELMERGE_CSV_WRITER_H
