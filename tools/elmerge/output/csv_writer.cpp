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

// Where lines are put together before they join the text: numbers and dates are written straight into
// it, and it goes over to the text a stage at a time, while it is still in the core's own cache.
class CStage {
public:
    explicit CStage(std::string& out) : m_out(out) {}
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    // Room for a plain cell and the character after it.
    char* Room() {
        if (m_at + kPlainCellChars + 1 > m_bytes + sizeof m_bytes) {
            Flush();
        }
        return m_at;
    }
    void Advance(char* to) { m_at = to; }
    // The text itself, for what the stage does not take: the stage goes over first.
    std::string& Text() {
        Flush();
        return m_out;
    }
    void Flush() {
        m_out.append(m_bytes, m_at);
        m_at = m_bytes;
    }

private:
    // Within the first-level cache; stages of 4 KiB and of 128 KiB made the tool no faster.
    static constexpr std::size_t kBytes = std::size_t{1} << 14;
    std::string& m_out;
    char m_bytes[kBytes];
    char* m_at = m_bytes;
};

// Appends the lines of rows[begin, end), each padded to the layout's width.
void AppendRows(std::string& out, const std::deque<QUIL::Row>& rows, std::size_t begin, std::size_t end,
                const CLayout& layout) {
    const char delimiter = layout.delimiter;
    const bool quoteAnyCell = InNumbersOrDates(delimiter);
    CStage stage(out);
    for (std::size_t r = begin; r < end; ++r) {
        const std::vector<QUIL::Variant>& row = *rows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            char* at = stage.Room();
            if (i > 0) {
                *at++ = delimiter;
            }
            const VARIANT& cell = row[i];
            if (!quoteAnyCell && IsPlainCell(cell)) {
                stage.Advance(WritePlainCell(at, cell, layout.dates[i]));
            } else {
                // otherwise only a text can need quotes
                stage.Advance(at);
                AppendField(stage.Text(), cell, layout.dates[i], delimiter);
            }
        }
        if (row.size() < layout.width) {
            stage.Text().append(layout.width - row.size(), delimiter);
        }
        char* at = stage.Room();
        *at++ = '\n';
        stage.Advance(at);
    }
    stage.Flush();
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
