#include "csv_writer.h"

#include <string_view>

#include "cells.h"
#include "table_shape.h"

namespace elmerge {
namespace {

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

std::string WriteCsv(const QUIL::RowTable& table) {
    const std::size_t width = TableWidth(table);
    std::string out;
    out.reserve(table->size() * width * 12);
    for (const QUIL::Row& row : *table) {
        for (std::size_t i = 0; i < row->size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            const VARIANT& cell = (*row)[i];
            if (cell.vt == VT_BSTR) {
                AppendField(out, CellText(cell));  // only a text can hold a comma, a quote or a line break
            } else {
                AppendCellText(out, cell);
            }
        }
        out.append(width - row->size(), ',');
        out += '\n';
    }
    return out;
}

}  // namespace elmerge
