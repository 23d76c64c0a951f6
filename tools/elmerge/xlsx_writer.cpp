#include "xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cells.h"
#include "file_io.h"
#include "sheet_name.h"
#include "table_shape.h"

namespace elmerge {
namespace {

constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kWidthSampleRows = 1000;   // data rows looked at for the column widths
constexpr std::size_t kGeneralNumberWidth = 11;  // the most characters the General format shows
constexpr double kMaxColumnWidth = 60;
constexpr double kBoldWidthFactor = 1.1;
constexpr const char* kMissingText = "#N/A";
constexpr std::wstring_view kMissingTextWide = L"#N/A";

// Day counts from 1899-12-30 that the 1900 date system can show: 1900-01-01 up to the end of 9999-12-31.
constexpr double kFirstSpreadsheetDay = 2;
constexpr double kEndOfSpreadsheetDays = 2958466;
// The 1900 date system counts a 29 February 1900 that never was, so its days before March 1900 are one
// less than the day count.
constexpr double kFirstOfMarch1900 = 61;
// Integers a double holds exactly, all of them: the larger ones become text.
constexpr long long kMaxExactInteger = 1LL << 53;

struct CWorkbookCloser {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using CWorkbookHandle = std::unique_ptr<lxw_workbook, CWorkbookCloser>;

std::size_t Utf8Length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

std::optional<double> SpreadsheetSerial(double day) {
    if (!(day >= kFirstSpreadsheetDay && day < kEndOfSpreadsheetDays)) {
        return std::nullopt;
    }
    return day < kFirstOfMarch1900 ? day - 1 : day;
}

bool FitsDouble(long long value) {
    return value >= -kMaxExactInteger && value <= kMaxExactInteger;
}

// The text a cell shows in the workbook when it is not written as a number, date or error: what the CSV
// shows.
std::string WorkbookText(const VARIANT& cell) {
    return cell.vt == VT_I8 ? std::to_string(cell.llVal) : CellText(cell);
}

// What the first pass over the table decides before any row is written: how dates are shown and how
// wide each column is.
struct CSheetStyle {
    std::string dateFormat = "yyyy-mm-dd";
    std::vector<double> widths;  // 0: the spreadsheet's default
};

// The display format for the table's dates: with the time of day when any date has one, with seconds
// when any has them.
std::string DateFormatFor(const QUIL::RowTable& table) {
    bool withTime = false;
    for (const QUIL::Row& row : *table) {
        for (const VARIANT& cell : *row) {
            if (cell.vt != VT_DATE || cell.date == std::floor(cell.date)) {
                continue;
            }
            const auto seconds = std::lround((cell.date - std::floor(cell.date)) * 86400);
            if (seconds % 60 != 0) {
                return "yyyy-mm-dd hh:mm:ss";
            }
            withTime = withTime || seconds % 86400 != 0;
        }
    }
    return withTime ? "yyyy-mm-dd hh:mm" : "yyyy-mm-dd";
}

// The characters a cell shows, roughly, as WriteDataCell writes it.
std::size_t ShownLength(const VARIANT& cell, const std::string& dateFormat) {
    if (cell.vt == VT_DATE && SpreadsheetSerial(cell.date)) {
        return dateFormat.size();
    }
    const std::size_t length = Utf8Length(WorkbookText(cell));
    const bool number = cell.vt == VT_R8 || cell.vt == VT_I4 || (cell.vt == VT_I8 && FitsDouble(cell.llVal));
    return number ? std::min(length, kGeneralNumberWidth) : length;
}

// Column widths from the header rows (bold) and the first data rows, in characters with a margin.
std::vector<double> ColumnWidths(const QUIL::RowTable& table, int headerRows, const std::string& dateFormat) {
    std::vector<double> widths(TableWidth(table), 0.0);
    const std::size_t sampled =
        std::min(table->size(), static_cast<std::size_t>(headerRows) + kWidthSampleRows);
    for (std::size_t r = 0; r < sampled; ++r) {
        const QUIL::Row& row = (*table)[r];
        const double factor = r < static_cast<std::size_t>(headerRows) ? kBoldWidthFactor : 1.0;
        for (std::size_t c = 0; c < row->size(); ++c) {
            if (const std::size_t length = ShownLength((*row)[c], dateFormat); length > 0) {
                widths[c] =
                    std::max(widths[c], std::min(kMaxColumnWidth, static_cast<double>(length) * factor + 2));
            }
        }
    }
    return widths;
}

// The workbook being written and its formats, with the checks on every call into the library.
class CWorkbookWriter {
public:
    CWorkbookWriter(const std::string& path, const CSheetStyle& style) : m_style(style) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;  // a sheet's XML may pass 4 GiB
        m_workbook.reset(workbook_new_opt(path.c_str(), &options));
        if (!m_workbook) {
            throw COutputError("cannot start a workbook");
        }
        m_bold = workbook_add_format(m_workbook.get());
        m_date = workbook_add_format(m_workbook.get());
        if (m_bold == nullptr || m_date == nullptr) {
            throw COutputError("cannot start a workbook");
        }
        format_set_bold(m_bold);
        format_set_num_format(m_date, style.dateFormat.c_str());
    }

    void StartSheet(const std::string& name, const CWorkbookLayout& layout) {
        m_sheet = workbook_add_worksheet(m_workbook.get(), name.c_str());
        if (m_sheet == nullptr) {
            throw COutputError("cannot add the sheet '" + name + "'");
        }
        for (std::size_t c = 0; c < m_style.widths.size(); ++c) {
            if (m_style.widths[c] > 0) {
                const auto column = static_cast<lxw_col_t>(c);
                if (worksheet_set_column(m_sheet, column, column, m_style.widths[c], nullptr) !=
                    LXW_NO_ERROR) {
                    throw COutputError("cannot set the width of column " + std::to_string(c + 1));
                }
            }
        }
        if (layout.headerRows > 0 || layout.frozenColumns > 0) {
            worksheet_freeze_panes(m_sheet, static_cast<lxw_row_t>(layout.headerRows),
                                   static_cast<lxw_col_t>(layout.frozenColumns));
        }
        m_nextRow = 0;
    }

    // Writes a header row as bold text in the sheet's next row.
    void WriteHeaderRow(const QUIL::Row& row, std::size_t tableRow) {
        for (std::size_t c = 0; c < row->size(); ++c) {
            const std::string text = WorkbookText((*row)[c]);
            if (!text.empty()) {
                Check(worksheet_write_string(m_sheet, m_nextRow, static_cast<lxw_col_t>(c), text.c_str(),
                                             m_bold),
                      tableRow, c);
            }
        }
        ++m_nextRow;
    }

    void WriteDataRow(const QUIL::Row& row, std::size_t tableRow) {
        for (std::size_t c = 0; c < row->size(); ++c) {
            Check(WriteDataCell((*row)[c], static_cast<lxw_col_t>(c)), tableRow, c);
        }
        ++m_nextRow;
    }

    void Close() {
        const lxw_error result = workbook_close(m_workbook.release());  // frees the workbook whatever happens
        if (result != LXW_NO_ERROR) {
            throw COutputError(std::string("cannot write the workbook: ") + lxw_strerror(result));
        }
    }

private:
    lxw_error WriteDataCell(const VARIANT& cell, lxw_col_t column) {
        switch (cell.vt) {
            case VT_EMPTY:
            case VT_NULL:
                return LXW_NO_ERROR;
            case VT_R8:
                return worksheet_write_number(m_sheet, m_nextRow, column, cell.dblVal, nullptr);
            case VT_I4:
                return worksheet_write_number(m_sheet, m_nextRow, column, cell.lVal, nullptr);
            case VT_I8:
                if (FitsDouble(cell.llVal)) {
                    return worksheet_write_number(m_sheet, m_nextRow, column, static_cast<double>(cell.llVal),
                                                  nullptr);
                }
                break;
            case VT_DATE:
                if (const std::optional<double> serial = SpreadsheetSerial(cell.date)) {
                    return worksheet_write_number(m_sheet, m_nextRow, column, *serial, m_date);
                }
                break;
            case VT_BSTR:
                if (std::wstring_view(cell.bstrVal, SysStringLen(cell.bstrVal)) == kMissingTextWide) {
                    // A formula is the only way the library writes an error; a spreadsheet computes every
                    // formula when it opens the workbook, and #N/A is what it takes for a missing point.
                    return worksheet_write_formula_str(m_sheet, m_nextRow, column, "=NA()", nullptr,
                                                       kMissingText);
                }
                break;
            default:
                break;  // CellText refuses the cells the tool never makes
        }
        // As the CSV shows it: texts, dates the date system cannot show, integers a double cannot hold.
        return worksheet_write_string(m_sheet, m_nextRow, column, WorkbookText(cell).c_str(), nullptr);
    }

    void Check(lxw_error result, std::size_t tableRow, std::size_t column) const {
        if (result == LXW_NO_ERROR) {
            return;
        }
        const std::string where =
            "row " + std::to_string(tableRow + 1) + ", column " + std::to_string(column + 1) + ": ";
        if (result == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
            throw COutputError(where + "a text longer than the 32,767 characters a cell holds");
        }
        throw COutputError(where + "cannot write the cell: " + lxw_strerror(result));
    }

    const CSheetStyle& m_style;
    CWorkbookHandle m_workbook;
    lxw_format* m_bold = nullptr;
    lxw_format* m_date = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_row_t m_nextRow = 0;
};

std::string WithThousands(std::size_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

void NoteContinuation(std::ostream& notes, const QUIL::RowTable& table, const CWorkbookLayout& layout,
                      std::size_t sheets) {
    notes << "elmerge: " << WithThousands(table->size()) << " rows do not fit one sheet of "
          << WithThousands(layout.sheetRows) << ": continued on the sheet" << (sheets > 2 ? "s '" : " '")
          << ContinuationSheetName(layout.sheetName, 1) << "'";
    if (sheets > 2) {
        notes << " to '" << ContinuationSheetName(layout.sheetName, sheets - 1) << "'";
    }
    notes << ", each under the header rows again\n";
}

}  // namespace

bool CanWriteWorkbooks() {
    return true;
}

void WriteWorkbook(const QUIL::RowTable& table, const CWorkbookLayout& layout, const std::string& path,
                   std::ostream& notes) {
    if (layout.sheetRows <= static_cast<std::size_t>(layout.headerRows)) {
        throw COutputError("a sheet of " + std::to_string(layout.sheetRows) + " rows has no room below " +
                           std::to_string(layout.headerRows) + " header rows");
    }
    if (TableWidth(table) > kMaxColumns) {
        throw COutputError(std::to_string(TableWidth(table)) + " columns do not fit the " +
                           std::to_string(kMaxColumns) + " of a sheet");
    }
    CSheetStyle style;
    style.dateFormat = DateFormatFor(table);
    style.widths = ColumnWidths(table, layout.headerRows, style.dateFormat);

    const std::size_t headerRows = std::min(table->size(), static_cast<std::size_t>(layout.headerRows));
    const std::size_t dataRowsPerSheet = layout.sheetRows - static_cast<std::size_t>(layout.headerRows);
    const std::size_t dataRows = table->size() - headerRows;
    const std::size_t sheets = std::max<std::size_t>(1, (dataRows + dataRowsPerSheet - 1) / dataRowsPerSheet);

    CWorkbookWriter writer(path, style);
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
        writer.StartSheet(sheet == 0 ? layout.sheetName : ContinuationSheetName(layout.sheetName, sheet),
                          layout);
        for (std::size_t r = 0; r < headerRows; ++r) {
            writer.WriteHeaderRow((*table)[r], r);
        }
        const std::size_t first = headerRows + sheet * dataRowsPerSheet;
        const std::size_t end = std::min(table->size(), first + dataRowsPerSheet);
        for (std::size_t r = first; r < end; ++r) {
            writer.WriteDataRow((*table)[r], r);
        }
    }
    writer.Close();
    if (sheets > 1) {
        NoteContinuation(notes, table, layout, sheets);
    }
}

}  // namespace elmerge
