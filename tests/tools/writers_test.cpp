#include <gtest/gtest.h>

#include <string>

#include "csv_writer.h"
#include "table_writer.h"
#include "tables.h"

namespace elmerge {
namespace {

using QUIL::Variant;
using QUIL::Testing::Date;
using QUIL::Testing::Table;

TEST(CsvWriterTest, QuotesOnlyWhereNeededAndPadsShortRows) {
    const QUIL::RowTable table = Table({
        {Variant(L"Date"), Variant(L"a,b"), Variant(L"say \"hi\""), Variant(L"two\nlines")},
        {Date(45352), Variant(101.25), Variant(), Variant(L" plain ")},
        {Date(45352.5), Variant(-0.1)},
    });
    EXPECT_EQ(WriteCsv(table),
              "Date,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n"
              "2024-03-01,101.25,, plain \n"
              "2024-03-01T12:00,-0.1,,\n");
}

TEST(TableWriterTest, AlignsColumnsAndRightAlignsNumbers) {
    const QUIL::RowTable table = Table({
        {Variant(L"Date"), Variant(L"Close"), Variant(L"Note")},
        {Date(45352), Variant(101.25), Variant(L"caf\u00e9\tbar")},
        {Date(45353), Variant(L"#N/A")},
        {Date(45354), Variant(9.5), Variant()},
    });
    EXPECT_EQ(WriteAlignedTable(table, 1),
              "Date         Close  Note\n"
              "----------  ------  --------\n"
              "2024-03-01  101.25  caf\xC3\xA9 bar\n"
              "2024-03-02    #N/A\n"
              "2024-03-03     9.5\n");
    EXPECT_EQ(WriteAlignedTable(Table({{Variant(L"only a header")}}), 1), "only a header\n");
}

}  // namespace
}  // namespace elmerge
