/*
 * Checks the text that the CSV writer and the aligned table writer make from tables held in
 * memory. Small hand-made tables pin the exact bytes for quoting, dates, padding and alignment.
 * For CSV written in blocks on several threads, random tables are written once with the default
 * call, and that text is the reference for each mix of threads and block size. The last CSV test
 * makes the output or a cell fail and expects the exception to reach the caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/csv_writer.h"
#include "output/table_writer.h"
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
    // The second date has a time, so the first is written with T00:00 too. The last row holds two
    // cells of four, so two bare delimiters fill it up. Spaces around a text do not cause quoting.
    EXPECT_EQ(WriteCsv(table),
              "Date,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n"
              "2024-03-01T00:00,101.25,, plain \n"  // the column's dates in one form
              "2024-03-01T12:00,-0.1,,\n");
}

// Tables of random widths and cells: numbers of every size, integers, dates with and without times,
// empty cells and texts that need quoting.
QUIL::RowTable RandomTable(std::mt19937_64& random, std::size_t rows) {
    const std::vector<const wchar_t*> texts = {L"",           L"plain", L"a,b",       L"say \"hi\"",
                                               L"two\nlines", L"cr\r",  L"caf\u00e9", L"#N/A"};
    auto table = QUIL::Testing::EmptyTable();
    std::uniform_int_distribution<int> width(0, 6);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (std::size_t r = 0; r < rows; ++r) {
        auto row = std::make_shared<std::vector<Variant>>();
        // The width is drawn anew for each row and may be 0, so the tables contain ragged and
        // wholly empty rows.
        for (int c = width(random); c > 0; --c) {
            switch (kind(random)) {
                case 0:
                    row->emplace_back();
                    break;
                case 1:
                    // The exponent runs from -60 to 59: a draw of 0.5 becomes about 4.3e-19 at one
                    // end and 2.9e17 at the other.
                    row->emplace_back(std::ldexp(unit(random), static_cast<int>(random() % 120) - 60));
                    break;
                case 2: {
                    Variant integer;
                    integer.vt = VT_I8;
                    integer.llVal = static_cast<std::int64_t>(random());
                    row->push_back(integer);
                    break;
                }
                case 3:
                    // Divided by 1 the offset is whole days from 2000-01-01; divided by 1440 it is
                    // whole minutes, at most about 13.9 days.
                    row->push_back(
                        Date(36526 + static_cast<double>(random() % 20000) / (random() % 2 == 0 ? 1 : 1440)));
                    break;
                case 4:
                    row->emplace_back(static_cast<double>(random() % 100000) / 100);
                    break;
                default:
                    row->emplace_back(texts[random() % texts.size()]);
            }
        }
        table->push_back(std::move(row));
    }
    return table;
}

TEST(CsvWriterTest, BlocksSideBySideGiveTheTextOfOneThread) {
    std::mt19937_64 random(20241224);
    // 63, 64 and 65 lie around the largest block size below: 65 rows in blocks of 64 leave one row
    // over.
    for (const std::size_t rows : {0, 1, 2, 5, 63, 64, 65, 500}) {
        const QUIL::RowTable table = RandomTable(random, rows);
        const std::string expected = WriteCsv(table);
        for (const unsigned threads : {1u, 2u, 4u, 7u}) {
            for (const std::size_t rowsPerBlock : {0, 1, 3, 64}) {
                CStringOutput output;
                WriteCsv(table, output, {threads, rowsPerBlock});
                EXPECT_EQ(output.Text(), expected)
                    << rows << " rows, " << threads << " threads, blocks of " << rowsPerBlock;
            }
        }
        // Formatted straight into a caller's string, after what it holds, with another delimiter.
        std::string appended = "before\n";
        AppendCsv(appended, table, ';');
        CStringOutput semicolons;
        WriteCsv(table, semicolons, {2u, 3, ';'});
        EXPECT_EQ(appended, "before\n" + semicolons.Text()) << rows << " rows";
    }
}

// Fails its third write.
class CFailingOutput final : public ITextOutput {
public:
    void Write(std::string_view /*text*/) override {
        // The count is a plain int, so calls to Write must not overlap. Two writes succeed first,
        // so the failure comes once output has begun.
        if (++m_writes == 3) {
            throw std::runtime_error("disk full");
        }
    }

private:
    int m_writes = 0;
};

TEST(CsvWriterTest, BlocksSideBySidePassOnFailures) {
    std::mt19937_64 random(7);
    const QUIL::RowTable table = RandomTable(random, 200);
    CFailingOutput failing;
    EXPECT_THROW(WriteCsv(table, failing, {4, 10}), std::runtime_error);

    // Added only after the check above, which needs a table that can be written. Row 150 lies well
    // past the first blocks of 10 rows.
    Variant unwritable;
    unwritable.vt = VT_BOOL;
    (*table)[150]->push_back(unwritable);
    CStringOutput output;
    EXPECT_THROW(WriteCsv(table, output, {4, 10}), std::logic_error);
}

TEST(TableWriterTest, AlignsColumnsAndRightAlignsNumbers) {
    const QUIL::RowTable table = Table({
        {Variant(L"Date"), Variant(L"Close"), Variant(L"Note")},
        {Date(45352), Variant(101.25), Variant(L"caf\u00e9\tbar")},
        {Date(45353), Variant(L"#N/A")},
        {Date(45354), Variant(9.5), Variant()},
    });
    // Close is 6 wide because of 101.25, and its title and #N/A are right-aligned with the
    // numbers. The tab becomes one space, and the é counts as one character though it takes two
    // bytes, giving Note 8 dashes. Short rows get no trailing spaces.
    EXPECT_EQ(WriteAlignedTable(table, 1),
              "Date         Close  Note\n"
              "----------  ------  --------\n"
              "2024-03-01  101.25  caf\xC3\xA9 bar\n"
              "2024-03-02    #N/A\n"
              "2024-03-03     9.5\n");
    // With no rows below the header, the line of dashes is left out.
    EXPECT_EQ(WriteAlignedTable(Table({{Variant(L"only a header")}}), 1), "only a header\n");
}

}  // namespace
}  // namespace elmerge
