/*
 * Builds the XML parts of a workbook as strings, with the escaping and column letters used for
 * cells. The parts refer to one another by number: sheet s is the part sheet<s>.xml, has the
 * relationship rId<s> and appears in that position in the workbook's list. The content types, the
 * workbook and its relationships must therefore be built for the same number of sheets. Texts from
 * outside, the sheet names and the date format, go through AppendXmlText before they enter an
 * attribute.
 */
#include "output/xlsx_parts.h"

#include <algorithm>
#include <cctype>

namespace elmerge {
namespace {

constexpr const char* kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// True when text holds _xHHHH_ at i, which a spreadsheet reads as an escaped character.
bool IsEscapeAt(std::string_view text, std::size_t i) {
    // An escape takes seven bytes, and this length test comes first so that the indexing after it
    // stays in range. The caller has already matched the underscore at i.
    if (i + 7 > text.size() || text[i + 1] != 'x' || text[i + 6] != '_') {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                       text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            // Quotes need escaping because the same function fills double-quoted attributes, such
            // as a sheet's name.
            out += "&quot;";
        } else if ((byte < 0x20 && c != '\t' && c != '\n') || (c == '_' && IsEscapeAt(text, i))) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Only bytes below 0x80 get here, so two fixed zeros and two hex digits are enough: a
            // carriage return becomes _x000D_. For a literal _x0041_ only the first underscore is
            // replaced, which gives _x005F_x0041_.
            out += "_x00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            out += '_';
        } else {
            out += c;
        }
    }
}

std::string ColumnLetters(std::size_t column) {
    std::string letters;
    // Letters have no zero digit, so n counts from 1 and is lowered by 1 before each division.
    // Column 27 starts with n = 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 gives A in front, so
    // AB.
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return letters;
}

std::string StylesXml(const std::string& dateFormat) {
    std::string xml = std::string(kXmlDeclaration) + R"(<styleSheet xmlns=")" + kMainNamespace +
                      R"("><numFmts count="1"><numFmt numFmtId="164" formatCode=")";
    AppendXmlText(xml, dateFormat);
    // The order of the xf entries in cellXfs is what CellStyle's values index: 0 plain, 1 with the
    // second, bold font, 2 with number format 164 defined above. A style added here needs its enum
    // value at the same position, and the count attributes raised to match.
    xml +=
        R"("/></numFmts>)"
        R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
        R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
        R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
        R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
        R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
        R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
        R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
        R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"
        R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
        R"(</styleSheet>)";
    return xml;
}

std::string ContentTypesXml(std::size_t sheets) {
    constexpr const char* kOfficeDocument = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    std::string xml =
        std::string(kXmlDeclaration) +
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType=")" +
        kOfficeDocument + R"(sheet.main+xml"/><Override PartName="/xl/styles.xml" ContentType=")" +
        kOfficeDocument + R"(styles+xml"/>)";
    // Counts from 1 because the part names do; each must match an entry name that WriteWorkbook
    // gives its sheets.
    for (std::size_t s = 1; s <= sheets; ++s) {
        xml += R"(<Override PartName="/xl/worksheets/sheet)" + std::to_string(s) + R"(.xml" ContentType=")" +
               kOfficeDocument + R"(worksheet+xml"/>)";
    }
    return xml + "</Types>";
}

std::string PackageRelationshipsXml() {
    // The target is relative to the package's root, and it is through this relationship that a
    // reader finds the workbook.
    return std::string(kXmlDeclaration) + R"(<Relationships xmlns=")" + kRelationshipsNamespace +
           R"("><Relationship Id="rId1" Type=")" + kDocumentRelationships +
           R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
}

std::string WorkbookXml(const std::vector<std::string>& sheetNames) {
    std::string xml = std::string(kXmlDeclaration) + R"(<workbook xmlns=")" + kMainNamespace +
                      R"(" xmlns:r=")" + kDocumentRelationships +
                      R"("><bookViews><workbookView/></bookViews><sheets>)";
    for (std::size_t s = 0; s < sheetNames.size(); ++s) {
        xml += R"(<sheet name=")";
        AppendXmlText(xml, sheetNames[s]);
        // The r:id has to be the one WorkbookRelationshipsXml gives the same sheet: the second
        // name, s = 1, gets sheetId 2 and rId2.
        xml += R"(" sheetId=")" + std::to_string(s + 1) + R"(" r:id="rId)" + std::to_string(s + 1) + R"("/>)";
    }
    return xml + "</sheets></workbook>";
}

// The sheets are rId1 to rIdN, the styles rIdN+1.
std::string WorkbookRelationshipsXml(std::size_t sheets) {
    std::string xml =
        std::string(kXmlDeclaration) + R"(<Relationships xmlns=")" + kRelationshipsNamespace + R"(">)";
    for (std::size_t s = 1; s <= sheets; ++s) {
        xml += R"(<Relationship Id="rId)" + std::to_string(s) + R"(" Type=")" + kDocumentRelationships +
               R"(/worksheet" Target="worksheets/sheet)" + std::to_string(s) + R"(.xml"/>)";
    }
    // Numbering the styles after the sheets leaves each sheet's id equal to its number; with two
    // sheets the styles are rId3.
    return xml + R"(<Relationship Id="rId)" + std::to_string(sheets + 1) + R"(" Type=")" +
           kDocumentRelationships + R"(/styles" Target="styles.xml"/></Relationships>)";
}

}  // namespace elmerge
