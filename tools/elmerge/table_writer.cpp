/*
 * Lays a table out as plain text in two passes. The first turns each cell into printable text and
 * gathers the width and alignment of each column; the second pads the texts to those widths and
 * joins them into lines. The second pass cannot start earlier, since the last row may still widen
 * a column.
 */
#include "table_writer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cells.h"
#include "table_shape.h"
#include "utf8.h"

namespace elmerge {
namespace {

constexpr std::string_view kGap = "  ";

std::string Printable(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // One space per control byte keeps a line break inside a cell from splitting its row. The
        // unsigned value matters: as a signed char, the bytes of a UTF-8 sequence would be
        // negative and be blanked too.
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
    // This cannot wrap below zero, because the first pass made the column at least as wide as each
    // of its texts.
    const std::size_t padding = column.width - DisplayWidth(text);
    if (column.rightAligned) {
        line.append(padding, ' ').append(text);
    } else {
        line.append(text).append(padding, ' ');
    }
}

void AppendLine(std::string& out, std::string line) {
    // For a line of spaces alone the search gives npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
}

}  // namespace

std::string WriteAlignedTable(const QUIL::RowTable& table, int headerRows) {
    std::vector<CColumn> columns(TableWidth(table));
    std::vector<std::vector<std::string>> texts;
    texts.reserve(table->size());
    for (const QUIL::Row& row : *table) {
        std::vector<std::string>& line = texts.emplace_back();
        for (std::size_t i = 0; i < row->size(); ++i) {
            line.push_back(Printable(CellText((*row)[i])));
            columns[i].width = std::max(columns[i].width, DisplayWidth(line.back()));
            // A single number cell right-aligns the whole column, its title included.
            columns[i].rightAligned = columns[i].rightAligned || IsNumberCell((*row)[i]);
        }
    }
    std::string out;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::string line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            line += i > 0 ? kGap : "";
            // Rows narrower than the table are filled up with empty texts.
            AppendPadded(line, i < texts[r].size() ? texts[r][i] : std::string(), columns[i]);
        }
        AppendLine(out, std::move(line));
        // The rule follows the last header row, and only if rows come after it. Columns of widths
        // 10 and 5 give 10 dashes, two spaces and 5 dashes.
        if (static_cast<int>(r) + 1 == headerRows && r + 1 < texts.size()) {
            std::string rule;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                rule.append(i > 0 ? kGap : "").append(columns[i].width, '-');
            }
            AppendLine(out, std::move(rule));
        }
    }
    return out;
}

}  // namespace elmerge
