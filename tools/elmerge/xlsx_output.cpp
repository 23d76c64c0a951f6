#include "xlsx_output.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "output/output_file.h"
#include "output/sheet_name.h"
#include "output/xlsx_writer.h"

namespace elmerge {
namespace {

bool ToStandardOutput(const COptions& options) {
    return options.outputFile.empty() || options.outputFile == "-";
}

CWorkbookLayout WorkbookLayoutFor(const COptions& options) {
    CWorkbookLayout layout;
    layout.headerRows = options.headerRows;
    layout.frozenColumns = options.noDateColumn ? 0 : options.dateColumn + 1;
    layout.sheetRows = options.xlsxSheetRows;
    layout.sheetName = ToStandardOutput(options) ? "Sheet1" : SheetNameFor(options.outputFile);
    return layout;
}

// WriteWorkbook with shownName, not the temporary file's, in what a COutputError says.
void WriteWorkbookShown(const QUIL::RowTable& table, const CWorkbookLayout& layout, const std::string& path,
                        const std::string& shownName, std::ostream& notes) {
    try {
        WriteWorkbook(table, layout, path, notes);
    } catch (const COutputError& error) {
        throw COutputError(shownName + ": " + error.what());
    }
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

}  // namespace

void CheckWorkbookTarget(const COptions& options) {
    if (ToStandardOutput(options) && IsTerminal(stdout)) {
        throw COutputError(
            "a workbook is not written to a terminal: give -o FILE.xlsx or redirect the output");
    }
}

void WriteWorkbookOutput(const QUIL::RowTable& table, const COptions& options, std::ostream& notes) {
    // The zip library writes files by name only: it writes the output's temporary file, which
    // becomes the target, or is copied to standard output, when it is complete.
    COutputFile output(options.outputFile);
    const std::string shownName = ToStandardOutput(options) ? "standard output" : options.outputFile;
    WriteWorkbookShown(table, WorkbookLayoutFor(options), output.TemporaryPath(), shownName, notes);
    output.Commit();
}

}  // namespace elmerge
