// The names of workbook files and of their sheets: the first sheet named after the output file, the ones a
// long table continues on numbered after it.
//
//   SheetNameFor("out/prices [eu].xlsx");     // "prices _eu_"
//   ContinuationSheetName("prices", 1);       // "prices (2)"
#ifndef ELMERGE_SHEET_NAME_H
#define ELMERGE_SHEET_NAME_H

#include <cstddef>
#include <string>
#include <string_view>

namespace elmerge {

// True when path names a workbook file: it ends in ".xlsx", in any case.
bool IsWorkbookPath(std::string_view path);

// The name of the first sheet of a workbook written to path: the file name without its extension, the
// characters a sheet name may not hold replaced by '_' and cut to the 31 characters a name may have.
std::string SheetNameFor(std::string_view path);

// The name of the sheet at index sheet (1 for the second) that continues the sheet named first, cut so
// that it stays within the 31 characters a name may have.
std::string ContinuationSheetName(const std::string& first, std::size_t sheet);

}  // namespace elmerge

#endif  // ELMERGE_SHEET_NAME_H
