#include "output/csv_writer.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <string_view>
#include <utility>
#include <vector>

#include "output/cell_text.h"
#include "output/table_shape.h"

namespace elmerge {
namespace {

// Appends the cell's field: its text, in quotes (a quote doubled) when it holds the delimiter, a quote or
// a line break. The text is written in place; only a field that needs quotes is copied.
void AppendField(std::string& out, const VARIANT& cell, DatePrecision dates, char delimiter) {
    const std::size_t start = out.size();
    AppendCellText(out, cell, dates);
    const char special[] = {delimiter, '"', '\r', '\n'};
    if (std::string_view(out).substr(start).find_first_of(std::string_view(special, sizeof special)) ==
        std::string_view::npos) {
        return;
    }
    const std::string text = out.substr(start);
    out.resize(start);
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Whether the text of a number or a date can hold the delimiter, which then needs quotes there too.
bool InNumbersOrDates(char delimiter) {
    return std::string_view("0123456789+-.:eET").find(delimiter) != std::string_view::npos;
}

// What every block's rows share: the number of fields, the precision of each column's dates and the
// delimiter.
struct CLayout {
    std::size_t width = 0;
    std::vector<DatePrecision> dates;
    char delimiter = ',';
};

// Appends the lines of rows[begin, end), each padded to the layout's width.
void AppendRows(std::string& out, const std::deque<QUIL::Row>& rows, std::size_t begin, std::size_t end,
                const CLayout& layout) {
    const char delimiter = layout.delimiter;
    const bool quoteAnyCell = InNumbersOrDates(delimiter);
    for (std::size_t r = begin; r < end; ++r) {
        const std::vector<QUIL::Variant>& row = *rows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                out += delimiter;
            }
            const VARIANT& cell = row[i];
            if (cell.vt == VT_BSTR || quoteAnyCell) {
                // otherwise only a text can need quotes
                AppendField(out, cell, layout.dates[i], delimiter);
            } else {
                AppendCellText(out, cell, layout.dates[i]);
            }
        }
        out.append(layout.width - row.size(), delimiter);
        out += '\n';
    }
}

std::string FormatRows(const std::deque<QUIL::Row>& rows, std::size_t begin, std::size_t end,
                       const CLayout& layout) {
    std::string text;
    AppendRows(text, rows, begin, end, layout);
    return text;
}

// Each block is formatted on a thread of its own, as many at once as there are threads; the oldest is
// written while the others are formatted, and its place is taken by the next block.
void WriteBlocksSideBySide(const std::deque<QUIL::Row>& rows, const CLayout& layout, ITextOutput& output,
                           const CCsvWriting& how, std::size_t rowsPerBlock) {
    std::deque<std::future<std::string>> formatting;
    std::size_t next = 0;
    const auto startBlock = [&] {
        const std::size_t end = std::min(next + rowsPerBlock, rows.size());
        formatting.push_back(
            std::async(std::launch::async, FormatRows, std::cref(rows), next, end, std::cref(layout)));
        next = end;
    };
    while (next < rows.size() && formatting.size() < how.threads) {
        startBlock();
    }
    while (!formatting.empty()) {
        const std::string text = formatting.front().get();
        formatting.pop_front();
        if (next < rows.size()) {
            startBlock();
        }
        output.Write(text);
    }
}

}  // namespace

void WriteCsv(const QUIL::RowTable& table, ITextOutput& output, const CCsvWriting& how) {
    const std::deque<QUIL::Row>& rows = *table;
    const CLayout layout{TableWidth(table), ColumnDatePrecisions(table), how.delimiter};
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, how.rowsPerBlock);
    if (how.threads > 1 && rows.size() > rowsPerBlock) {
        WriteBlocksSideBySide(rows, layout, output, how, rowsPerBlock);
        return;
    }
    std::string text;
    for (std::size_t begin = 0; begin < rows.size(); begin += rowsPerBlock) {
        text.clear();
        AppendRows(text, rows, begin, std::min(begin + rowsPerBlock, rows.size()), layout);
        output.Write(text);
    }
}

void AppendCsv(std::string& out, const QUIL::RowTable& table, char delimiter) {
    const CLayout layout{TableWidth(table), ColumnDatePrecisions(table), delimiter};
    AppendRows(out, *table, 0, table->size(), layout);
}

std::string WriteCsv(const QUIL::RowTable& table) {
    std::string text;
    AppendCsv(text, table);
    return text;
}

}  // namespace elmerge
