// Writing a table aligned in columns, for reading in a terminal.
//
//   WriteAlignedTable(merged, /*headerRows=*/1, output);  // row by row into an ITextOutput
//   std::string text = WriteAlignedTable(merged, /*headerRows=*/1);
//   // Date        Close  Volume
//   // ----------  -----  ------
//   // 2024-03-01  101.5    1200
//
// Columns holding a number are right-aligned, the others left-aligned; a rule follows the header rows.
// Control characters in texts are shown as spaces, so that a cell cannot move the cursor or change the
// terminal's state. The widths come from a first pass over the cells, so that no text is kept.
#ifndef ELMERGE_TABLE_WRITER_H
#define ELMERGE_TABLE_WRITER_H

#include <string>

#include "output/text_output.h"
#include "quil/table.h"

namespace elmerge {

// Writes the table to output a line at a time; what output throws goes through.
void WriteAlignedTable(const QUIL::RowTable& table, int headerRows, ITextOutput& output);
std::string WriteAlignedTable(const QUIL::RowTable& table, int headerRows);

}  // namespace elmerge

#endif  // ELMERGE_TABLE_WRITER_H
