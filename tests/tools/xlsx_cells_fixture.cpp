// Writes a workbook of cells the tool's reader cannot make yet or makes rarely (64-bit integers, dates
// at the edges of the 1900 date system, times with seconds and milliseconds, texts XML cannot carry as they
// are), for check_xlsx.py to read back.
//
//   xlsx_cells_fixture cells.xlsx
#include <cstdint>
#include <iostream>
#include <limits>

#include "output/output_error.h"
#include "output/xlsx_writer.h"
#include "tables.h"

namespace {

using QUIL::Variant;
using QUIL::Testing::Date;

Variant Integer64(std::int64_t value) {
    Variant cell;
    cell.vt = VT_I8;
    cell.llVal = value;
    return cell;
}

constexpr double kSecond = 1.0 / 86400;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: xlsx_cells_fixture FILE.xlsx\n";
        return 2;
    }
    constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
    const QUIL::RowTable table = QUIL::Testing::Table({
        {Variant(L"Date"), Variant(L"Number"), Variant(L"Integer"), Variant(L"Text")},
        {Date(2), Variant(1.5), Integer64(42), Variant(L"plain")},
        {Date(60), Variant(-0.25), Integer64(kTwoTo53), Variant(L"caf\u00e9")},
        {Date(61), Variant(1e20), Integer64(kTwoTo53 + 1), Variant(L"#N/A")},
        {Date(0), Variant(7), Integer64(-kTwoTo53), Variant(L"#N/A ND")},
        {Date(-1), Variant(), Integer64(std::numeric_limits<std::int64_t>::min()), Variant(L"0")},
        {Date(45352.5 + 15 * kSecond), Variant(0.1), Integer64(std::numeric_limits<std::int64_t>::max()),
         Variant()},
        {Date(2958466 - kSecond), Variant(123456789.125), Integer64(-1), Variant(L"a\tb")},
        {Date(1e8), Variant(-1e-300), Variant(), Variant(L"=1+1")},
        // Markup, a control character, a carriage return and a text that reads as the workbook's escape.
        {Date(45352 + 9.5 / 24 + 1.5 * kSecond), Variant(), Variant(), Variant(L"_x0041_ & <b> \x01\r\n")},
        {Variant(), Variant(), Variant(), Variant(L" padded\t")},
    });
    try {
        elmerge::CWorkbookLayout layout;
        layout.frozenColumns = 1;
        layout.sheetName = elmerge::SheetNameFor(argv[1]);
        elmerge::WriteWorkbook(table, layout, argv[1], std::cerr);
    } catch (const elmerge::COutputError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
