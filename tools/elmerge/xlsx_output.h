// Where elmerge --format xlsx puts the workbook: the output file, complete or not at all, or standard
// output when that is not a terminal.
//
//   CheckWorkbookTarget(options);                          // before merging: COutputError for a terminal
//   WriteWorkbookOutput(merged, options, std::cerr);
#ifndef ELMERGE_XLSX_OUTPUT_H
#define ELMERGE_XLSX_OUTPUT_H

#include <iosfwd>

#include "options.h"
#include "quil/table.h"

namespace elmerge {

// Throws COutputError when the workbook would go to standard output and that is a terminal.
void CheckWorkbookTarget(const COptions& options);

// Writes table as a workbook laid out for options (header rows, frozen date column, sheet rows) to the
// output file, through a temporary file beside it that is renamed over it once complete, or to standard
// output. Throws COutputError when it cannot; an existing output file is then left as it was and no
// temporary file remains.
void WriteWorkbookOutput(const QUIL::RowTable& table, const COptions& options, std::ostream& notes);

}  // namespace elmerge

#endif  // ELMERGE_XLSX_OUTPUT_H
