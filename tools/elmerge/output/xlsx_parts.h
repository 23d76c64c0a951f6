// The XML of a workbook's fixed parts, and the pieces of the sheets' XML they share with the sheet
// writer: a workbook of N sheets holds [Content_Types].xml, _rels/.rels, xl/workbook.xml,
// xl/_rels/workbook.xml.rels, xl/styles.xml and xl/worksheets/sheet1.xml to sheetN.xml.
//
//   archive.StartEntry("xl/styles.xml");
//   archive.Write(StylesXml("yyyy-mm-dd"));
//   AppendXmlText(xml, "a < b");                     // "a &lt; b"
#ifndef ELMERGE_XLSX_PARTS_H
#define ELMERGE_XLSX_PARTS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace elmerge {

inline constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kDocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The cell styles of StylesXml, by their index there: a date is shown in the date format given to it.
enum class CellStyle { Plain = 0, Bold = 1, Date = 2 };

// Appends text (UTF-8) as XML character data or an attribute's value: markup escaped, and the characters
// XML cannot carry (control characters, and a carriage return, which XML turns into a line feed) as the
// workbook's _xHHHH_ escapes. A text that itself reads _xHHHH_ has its underscore escaped, so that a
// spreadsheet shows it as written.
void AppendXmlText(std::string& out, std::string_view text);

// The column's letters, from 0: A to Z, AA to ZZ, AAA to XFD.
std::string ColumnLetters(std::size_t column);

std::string ContentTypesXml(std::size_t sheets);
std::string PackageRelationshipsXml();
std::string WorkbookXml(const std::vector<std::string>& sheetNames);
std::string WorkbookRelationshipsXml(std::size_t sheets);
std::string StylesXml(const std::string& dateFormat);

}  // namespace elmerge

#endif  // ELMERGE_XLSX_PARTS_H
