/*
 * Turns a table into CSV lines in two passes: the first finds the widest row, the second builds
 * each line in one reused buffer and hands it to the output. The string overload runs the same
 * code over an in-memory output.
 */
#include "csv_writer.h"

#include <algorithm>
#include <string_view>

#include "cells.h"

namespace elmerge {
namespace {

// Quotes inside a quoted field are doubled: a"b becomes "a""b".
void AppendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::size_t TableWidth(const QUIL::RowTable& table) {
    std::size_t width = 0;
    for (const QUIL::Row& row : *table) {
        width = std::max(width, row->size());
    }
    return width;
}

void WriteCsv(const QUIL::RowTable& table, ITextOutput& output) {
    const std::size_t width = TableWidth(table);
    std::string line;
    for (const QUIL::Row& row : *table) {
        line.clear();
        for (std::size_t i = 0; i < row->size(); ++i) {
            if (i > 0) {
                line += ',';
            }
            const VARIANT& cell = (*row)[i];
            if (cell.vt == VT_BSTR) {
                AppendField(line, CellText(cell));  // only a text can hold a comma, a quote or a line break
            } else {
                AppendCellText(line, cell);
            }
        }
        // The width is the maximum over this same table, so the subtraction cannot wrap; a row of
        // one cell in a table three wide gets two commas.
        line.append(width - row->size(), ',');
        line += '\n';
        output.Write(line);
    }
}

std::string WriteCsv(const QUIL::RowTable& table) {
    CStringOutput output;
    WriteCsv(table, output);
    return std::move(output).Text();
}

}  // namespace elmerge
