// Writing a table as a spreadsheet workbook (.xlsx), its rows streamed to disk as they are written so that
// the workbook never holds a second copy of the table.
//
//   CWorkbookLayout layout{.headerRows = 1, .frozenColumns = 1, .sheetName = SheetNameFor("merged.xlsx")};
//   WriteWorkbook(merged, layout, temporaryPath, std::cerr);
//
// The header rows are bold text above a frozen pane. Dates become spreadsheet dates in the 1900 date
// system, shown with the time of day to the second when any date has one (to the millisecond when any has
// a fraction of a second); numbers stay numbers, written as the CSV writes them, 64-bit integers beyond
// 2^53 become text so that no digit is lost, "#N/A" becomes the spreadsheet's own #N/A error value, every
// other text stays text and empty cells stay empty. A table longer than a sheet continues on further
// sheets, each under the header rows again. The workbook's parts are written into a zip archive as they
// are made, the sheets row by row.
#ifndef ELMERGE_XLSX_WRITER_H
#define ELMERGE_XLSX_WRITER_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "output/sheet_name.h"
#include "quil/table.h"

namespace elmerge {

// The rows a sheet holds, header rows included.
constexpr std::size_t kMaxSheetRows = 1048576;

struct CWorkbookLayout {
    int headerRows = 1;
    int frozenColumns = 0;                  // the columns left of the vertical pane: through the date column
    std::size_t sheetRows = kMaxSheetRows;  // header rows included; more than headerRows
    std::string sheetName = "Sheet1";       // a valid sheet name, as SheetNameFor gives
};

// False in a build without the zip library, where WriteWorkbook refuses every table.
bool CanWriteWorkbooks();

// Writes table as a new workbook at path (replacing any file there), the sheets after the first named
// "<sheetName> (2)" and so on; says on notes which sheets a table longer than one sheet continues on.
// Throws COutputError when the workbook cannot be written, or when a text is longer than a cell holds
// (32,767 characters), naming the cell's row and column in the table; whatever is at path is then
// incomplete, and when layout.sheetRows is not more than layout.headerRows, before anything is written.

void WriteWorkbook(const QUIL::RowTable& table, const CWorkbookLayout& layout, const std::string& path,
                   std::ostream& notes);

}  // namespace elmerge

#endif  // ELMERGE_XLSX_WRITER_H
