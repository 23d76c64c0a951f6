#include "xlsx_writer.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_FALSE(IsWorkbookPath(".xlsx2"));
    EXPECT_FALSE(IsWorkbookPath("merged.xls"));
    EXPECT_FALSE(IsWorkbookPath("merged.csv"));
    EXPECT_FALSE(IsWorkbookPath(""));
}

}  // namespace
}  // namespace elmerge
