/*
 * Checks four helpers behind workbook output against tables of inputs and expected results: sheet
 * names made from paths, the test for a workbook path, the escaping of XML text and column
 * letters. The tests share no state and write no workbook. They use EXPECT macros, so a wrong row
 * does not hide the rows after it.
 */
#include "output/xlsx_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "output/sheet_name.h"
#include "output/xlsx_parts.h"
#include "xlsx_output.h"

namespace elmerge {
namespace {

TEST(SheetNameTest, FromTheFileNameAsASheetAcceptsIt) {
    const struct {
        const char* path;
        const char* name;
    } kCases[] = {
        {"merged.xlsx", "merged"},
        {"out/2024/prices.v2.xlsx", "prices.v2"},
        {"a[1]:b*c?d\\e.xlsx", "a_1__b_c_d_e"},
        {"'quoted'.xlsx", "_quoted_"},
        {"abcdefghijklmnopqrstuvwxyz0123456789.xlsx", "abcdefghijklmnopqrstuvwxyz01234"},
        // 31 characters, not bytes: the cut keeps whole UTF-8 characters.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "abcdefghijklmnopqrstu-cut.xlsx",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "abcdefghijklmnopqrstu"},
        {".xlsx", ".xlsx"},  // a hidden file's whole name is its stem
        {"dir/", "Sheet1"},
        {"", "Sheet1"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(SheetNameFor(test.path), test.name);
    }
}

TEST(WorkbookPathTest, EndsInXlsxInAnyCase) {
    EXPECT_TRUE(IsWorkbookPath("merged.xlsx"));
    EXPECT_TRUE(IsWorkbookPath("dir/MERGED.XLSX"));
    // The extension has to end the path; one that only begins with .xlsx is refused.
    EXPECT_FALSE(IsWorkbookPath(".xlsx2"));
    EXPECT_FALSE(IsWorkbookPath("merged.xls"));
    EXPECT_FALSE(IsWorkbookPath("merged.csv"));
    EXPECT_FALSE(IsWorkbookPath(""));
}

// An XML reader turns a raw carriage return into a line feed, so it is expected as _x000D_, while
// tab and line feed pass unchanged.
TEST(XmlTextTest, EscapesMarkupAndWhatXmlCannotCarry) {
    const struct {
        const char* text;
        const char* xml;
    } kCases[] = {
        {"plain caf\xC3\xA9", "plain caf\xC3\xA9"},
        {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"tab\tline\n", "tab\tline\n"},
        {"\x01\r\x1F", "_x0001__x000D__x001F_"},
        {"_x0041_", "_x005F_x0041_"},                      // reads as an escape: kept as written
        {"_x00G1_ _x41_ _x0041", "_x00G1_ _x41_ _x0041"},  // not one
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.text);
        std::string xml;
        AppendXmlText(xml, test.text);
        EXPECT_EQ(xml, test.xml);
    }
}

// Columns count from 0 and the letters have no zero digit: 26 one-letter and 676 two-letter names
// cover 0 to 701, so 702 is the first with three.
TEST(ColumnLettersTest, CountFromAToXfd) {
    const std::pair<std::size_t, const char*> kCases[] = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [column, letters] : kCases) {
        EXPECT_EQ(ColumnLetters(column), letters) << column;
    }
}

}  // namespace
}  // namespace elmerge
