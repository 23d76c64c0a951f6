/*
 * Formats a table in two passes over its cells: the first finds each column's width and alignment,
 * the second formats every cell again and writes it padded, one line at a time. Both passes must
 * turn a cell into text in the same way, since the padding is computed from the measured widths.
 * The overload returning a string runs the same code into a CStringOutput.
 */
#include "output/table_writer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "output/cell_text.h"
#include "output/table_shape.h"
#include "utf8/utf8.h"

namespace elmerge {
namespace {

constexpr std::string_view kGap = "  ";

// One byte is replaced by one space, and bytes from 0x80 up are left alone, so UTF-8 sequences
// stay whole.
std::string Printable(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// The width of a UTF-8 text on screen, counted as one column per character.
std::size_t DisplayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return !QUIL::Platform::IsUtf8Continuation(static_cast<unsigned char>(c));
    }));
}

struct CColumn {
    std::size_t width = 0;
    bool rightAligned = false;
};

void AppendPadded(std::string& line, const std::string& text, const CColumn& column) {
    // The subtraction is unsigned and would wrap for a text wider than its column, so the width
    // must come from MeasureColumns over the same table and date precisions.
    const std::size_t padding = column.width - DisplayWidth(text);
    if (column.rightAligned) {
        line.append(padding, ' ').append(text);
    } else {
        line.append(text).append(padding, ' ');
    }
}

void WriteLine(ITextOutput& output, std::string& line) {
    // For a line of blanks only, find_last_not_of returns npos; adding 1 wraps it to 0 and the
    // whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    output.Write(line);
}

std::vector<CColumn> MeasureColumns(const QUIL::RowTable& table, const std::vector<DatePrecision>& dates) {
    std::vector<CColumn> columns(TableWidth(table));
    for (const QUIL::Row& row : *table) {
        for (std::size_t i = 0; i < row->size(); ++i) {
            columns[i].width =
                std::max(columns[i].width, DisplayWidth(Printable(CellText((*row)[i], dates[i]))));
            // A single number anywhere in the column right-aligns all of it, header included.
            columns[i].rightAligned = columns[i].rightAligned || IsNumberCell((*row)[i]);
        }
    }
    return columns;
}

void WriteRule(ITextOutput& output, const std::vector<CColumn>& columns) {
    std::string rule;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        rule.append(i > 0 ? kGap : "").append(columns[i].width, '-');
    }
    WriteLine(output, rule);
}

}  // namespace

void WriteAlignedTable(const QUIL::RowTable& table, int headerRows, ITextOutput& output) {
    const std::vector<DatePrecision> dates = ColumnDatePrecisions(table);
    const std::vector<CColumn> columns = MeasureColumns(table, dates);
    const std::string empty;
    std::string line;
    for (std::size_t r = 0; r < table->size(); ++r) {
        const std::vector<QUIL::Variant>& row = *(*table)[r];
        line.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            line += i > 0 ? kGap : "";
            // A row shorter than the widest is filled up with empty cells, whose blanks WriteLine
            // trims at the end of the line.
            AppendPadded(line, i < row.size() ? Printable(CellText(row[i], dates[i])) : empty, columns[i]);
        }
        WriteLine(output, line);
        // With headerRows 0 this is never true, and a table that ends with its header rows gets no
        // rule.
        if (static_cast<int>(r) + 1 == headerRows && r + 1 < table->size()) {
            WriteRule(output, columns);
        }
    }
}

std::string WriteAlignedTable(const QUIL::RowTable& table, int headerRows) {
    CStringOutput output;
    WriteAlignedTable(table, headerRows, output);
    return std::move(output).Text();
}

}  // namespace elmerge
