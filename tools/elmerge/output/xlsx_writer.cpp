#include "output/xlsx_writer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "output/cell_text.h"
#include "output/output_error.h"
#include "output/sheet_name.h"
#include "output/table_shape.h"
#include "output/xlsx_parts.h"
#include "output/zip_archive.h"

namespace elmerge {
namespace {

constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kWidthSampleRows = 1000;   // data rows looked at for the column widths
constexpr std::size_t kGeneralNumberWidth = 11;  // the most characters the General format shows
constexpr double kMaxColumnWidth = 60;
constexpr double kBoldWidthFactor = 1.1;
constexpr std::size_t kMaxTextLength = 32767;  // characters in a cell
constexpr std::wstring_view kMissingTextWide = L"#N/A";
// Deflate's fastest level: the default one takes about twice as long for a file about 30% smaller.
constexpr int kDeflateLevel = 1;

// Day counts from 1899-12-30 that the 1900 date system can show: 1900-01-01 up to the end of 9999-12-31.
constexpr double kFirstSpreadsheetDay = 2;
constexpr double kEndOfSpreadsheetDays = 2958466;
// The 1900 date system counts a 29 February 1900 that never was, so its days before March 1900 are one
// less than the day count.
constexpr double kFirstOfMarch1900 = 61;
// Integers a double holds exactly, all of them: the larger ones become text.
constexpr long long kMaxExactInteger = 1LL << 53;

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

// The display format for the table's dates: with the time of day to the second when any date has one,
// and to the millisecond when any has a fraction of a second.
std::string DateFormatFor(const QUIL::RowTable& table) {
    bool withTime = false;
    for (const QUIL::Row& row : *table) {
        for (const VARIANT& cell : *row) {
            if (cell.vt != VT_DATE || cell.date == std::floor(cell.date)) {
                continue;
            }
            const auto milliseconds = std::llround((cell.date - std::floor(cell.date)) * 86400000);
            if (milliseconds % 1000 != 0) {
                return "yyyy-mm-dd hh:mm:ss.000";
            }
            withTime = withTime || milliseconds % 86400000 != 0;
        }
    }
    return withTime ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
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

// A text a spreadsheet shows with its leading or trailing blanks only when told to keep them.
bool NeedsSpacePreserved(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// The sheet's view: the header rows and the columns through the date column frozen above and left of
// the pane.
std::string SheetViewXml(const CWorkbookLayout& layout, bool first) {
    std::string xml = first ? R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0">)"
                            : R"(<sheetViews><sheetView workbookViewId="0">)";
    if (layout.headerRows > 0 || layout.frozenColumns > 0) {
        const std::string pane = layout.headerRows == 0      ? "topRight"
                                 : layout.frozenColumns == 0 ? "bottomLeft"
                                                             : "bottomRight";
        xml += "<pane";
        if (layout.frozenColumns > 0) {
            xml += R"( xSplit=")" + std::to_string(layout.frozenColumns) + R"(")";
        }
        if (layout.headerRows > 0) {
            xml += R"( ySplit=")" + std::to_string(layout.headerRows) + R"(")";
        }
        xml += R"( topLeftCell=")" + ColumnLetters(static_cast<std::size_t>(layout.frozenColumns)) +
               std::to_string(layout.headerRows + 1) + R"(" activePane=")" + pane + R"(" state="frozen"/>)";
        xml += R"(<selection pane=")" + pane + R"("/>)";
    }
    return xml + "</sheetView></sheetViews>";
}

// The widths of the columns that have one.
std::string ColumnsXml(const std::vector<double>& widths) {
    std::string xml;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] > 0) {
            const std::string number = std::to_string(c + 1);
            xml += R"(<col min=")";
            xml += number;
            xml += R"(" max=")";
            xml += number;
            xml += R"(" width=")";
            AppendNumber(xml, std::round(widths[c] * 100) / 100);
            xml += R"(" customWidth="1"/>)";
        }
    }
    return xml.empty() ? xml : "<cols>" + xml + "</cols>";
}

// One sheet's XML, streamed into the archive's entry in pieces of about a megabyte.
class CSheetWriter {
public:
    CSheetWriter(CZipArchive& archive, const std::vector<std::string>& columnLetters)
        : m_archive(archive), m_columnLetters(columnLetters) {
        m_xml.reserve(kFlushSize + (1 << 16));
    }

    void Start(const CWorkbookLayout& layout, const std::vector<double>& widths, bool first) {
        m_xml = std::string(kXmlDeclaration) + R"(<worksheet xmlns=")" + kMainNamespace + R"(" xmlns:r=")" +
                kDocumentRelationships + R"(">)" + SheetViewXml(layout, first) +
                R"(<sheetFormatPr defaultRowHeight="15"/>)" + ColumnsXml(widths) + "<sheetData>";
        m_row = 0;
    }

    // Writes a header row as bold text in the sheet's next row.
    void WriteHeaderRow(const QUIL::Row& row, std::size_t tableRow) {
        StartRow();
        for (std::size_t c = 0; c < row->size(); ++c) {
            const std::string text = WorkbookText((*row)[c]);
            if (!text.empty()) {
                WriteText(c, text, CellStyle::Bold, tableRow);
            }
        }
        EndRow();
    }

    void WriteDataRow(const QUIL::Row& row, std::size_t tableRow) {
        StartRow();
        for (std::size_t c = 0; c < row->size(); ++c) {
            WriteDataCell((*row)[c], c, tableRow);
        }
        EndRow();
    }

    void Finish() {
        m_xml += "</sheetData></worksheet>";
        m_archive.Write(m_xml);
        m_xml.clear();
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 20;

    void WriteDataCell(const VARIANT& cell, std::size_t column, std::size_t tableRow) {
        switch (cell.vt) {
            case VT_EMPTY:
            case VT_NULL:
                return;
            case VT_R8:
                if (std::isfinite(cell.dblVal)) {
                    StartCell(column, CellStyle::Plain, nullptr);
                    AppendNumber(m_xml, cell.dblVal);
                    m_xml += "</v></c>";
                    return;
                }
                break;
            case VT_I4:
                StartCell(column, CellStyle::Plain, nullptr);
                AppendInteger(m_xml, cell.lVal);
                m_xml += "</v></c>";
                return;
            case VT_I8:
                if (FitsDouble(cell.llVal)) {
                    StartCell(column, CellStyle::Plain, nullptr);
                    AppendInteger(m_xml, cell.llVal);
                    m_xml += "</v></c>";
                    return;
                }
                break;
            case VT_DATE:
                if (const std::optional<double> serial = SpreadsheetSerial(cell.date)) {
                    StartCell(column, CellStyle::Date, nullptr);
                    AppendNumber(m_xml, *serial);
                    m_xml += "</v></c>";
                    return;
                }
                break;
            case VT_BSTR:
                if (std::wstring_view(cell.bstrVal, SysStringLen(cell.bstrVal)) == kMissingTextWide) {
                    // The spreadsheet's own #N/A, as a value: it needs no computing on opening.
                    StartCell(column, CellStyle::Plain, "e");
                    m_xml += "#N/A</v></c>";
                    return;
                }
                break;
            default:
                break;  // CellText refuses the cells the tool never makes
        }
        // As the CSV shows it: texts, dates the date system cannot show, integers a double cannot hold.
        WriteText(column, WorkbookText(cell), CellStyle::Plain, tableRow);
    }

    void WriteText(std::size_t column, const std::string& text, CellStyle style, std::size_t tableRow) {
        if (Utf8Length(text) > kMaxTextLength) {
            throw COutputError("row " + std::to_string(tableRow + 1) + ", column " +
                               std::to_string(column + 1) +
                               ": a text longer than the 32,767 characters a cell holds");
        }
        AppendReference(column, style, "inlineStr");
        m_xml += NeedsSpacePreserved(text) ? "><is><t xml:space=\"preserve\">" : "><is><t>";
        AppendXmlText(m_xml, text);
        m_xml += "</t></is></c>";
    }

    // <c s="2" t="e"><v>
    void StartCell(std::size_t column, CellStyle style, const char* type) {
        AppendReference(column, style, type);
        m_xml += "><v>";
    }

    // A cell's reference is left out where it is the one after the cell before, as a spreadsheet then
    // takes it: a third of the sheet's XML, and of the time deflating it.
    void AppendReference(std::size_t column, CellStyle style, const char* type) {
        if (column == m_nextColumn) {
            m_xml += "<c";
        } else {
            m_xml += "<c r=\"";
            m_xml += m_columnLetters[column];
            m_xml += m_rowNumber;
            m_xml += '"';
        }
        m_nextColumn = column + 1;
        if (style != CellStyle::Plain) {
            m_xml += " s=\"";
            m_xml += static_cast<char>('0' + static_cast<int>(style));
            m_xml += '"';
        }
        if (type != nullptr) {
            m_xml += " t=\"";
            m_xml += type;
            m_xml += '"';
        }
    }

    void StartRow() {
        m_rowNumber = std::to_string(++m_row);
        m_xml += "<row r=\"";
        m_xml += m_rowNumber;
        m_xml += "\">";
        m_nextColumn = 0;
    }

    void EndRow() {
        m_xml += "</row>";
        if (m_xml.size() >= kFlushSize) {
            m_archive.Write(m_xml);
            m_xml.clear();
        }
    }

    CZipArchive& m_archive;
    const std::vector<std::string>& m_columnLetters;
    std::string m_xml;
    std::size_t m_row = 0;
    std::string m_rowNumber;
    std::size_t m_nextColumn = 0;  // where a cell written next needs no reference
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

    std::vector<std::string> sheetNames;
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
        sheetNames.push_back(sheet == 0 ? layout.sheetName : ContinuationSheetName(layout.sheetName, sheet));
    }
    std::vector<std::string> columnLetters;
    for (std::size_t c = 0; c < TableWidth(table); ++c) {
        columnLetters.push_back(ColumnLetters(c));
    }

    CZipArchive archive(path, kDeflateLevel);
    archive.StartEntry("[Content_Types].xml");
    archive.Write(ContentTypesXml(sheets));
    archive.StartEntry("_rels/.rels");
    archive.Write(PackageRelationshipsXml());
    archive.StartEntry("xl/workbook.xml");
    archive.Write(WorkbookXml(sheetNames));
    archive.StartEntry("xl/_rels/workbook.xml.rels");
    archive.Write(WorkbookRelationshipsXml(sheets));
    archive.StartEntry("xl/styles.xml");
    archive.Write(StylesXml(style.dateFormat));
    CSheetWriter writer(archive, columnLetters);
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
        archive.StartEntry("xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml");
        writer.Start(layout, style.widths, sheet == 0);
        for (std::size_t r = 0; r < headerRows; ++r) {
            writer.WriteHeaderRow((*table)[r], r);
        }
        const std::size_t first = headerRows + sheet * dataRowsPerSheet;
        const std::size_t end = std::min(table->size(), first + dataRowsPerSheet);
        for (std::size_t r = first; r < end; ++r) {
            writer.WriteDataRow((*table)[r], r);
        }
        writer.Finish();
    }
    archive.Close();
    if (sheets > 1) {
        NoteContinuation(notes, table, layout, sheets);
    }
}

}  // namespace elmerge
