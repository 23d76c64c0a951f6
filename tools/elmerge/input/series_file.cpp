#include "input/series_file.h"

#include <algorithm>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "input/field_cells.h"
#include "output/cell_text.h"

namespace elmerge {
namespace {

// A file is read in parts side by side only where each part has at least this much to read.
constexpr std::size_t kPartBytes = 1 << 20;
// Reading counts its progress every so many rows.
constexpr std::size_t kRowsPerCount = 4096;

QUIL::Row MakeRow(std::size_t capacity) {
    auto row = std::make_shared<std::vector<QUIL::Variant>>();
    row->reserve(capacity);
    return row;
}

QUIL::Row HeaderRow(const CCsvRecord& record) {
    QUIL::Row row = MakeRow(record.fields.size());
    for (const CCsvField& field : record.fields) {
        row->push_back(TextCell(field.text));
    }
    return row;
}

// What every dated row must be: as wide as the first, with a date in the date column that moves on in
// the file's order.
struct CRowRules {
    std::size_t width = 0;
    std::size_t firstRowOffset = 0;  // where the first dated row starts, for messages
    std::size_t dateColumn = 0;
    const CDateFormat* dates = nullptr;
    bool newestFirst = false;
    std::atomic<std::size_t>* bytesRead = nullptr;

    bool InOrder(double previous, double date) const {
        return newestFirst ? date < previous : date > previous;
    }
};

// recordEnd: where the record ends, before its line break.
void CheckFieldCount(const CCsvReader& reader, const CCsvRecord& record, std::size_t recordEnd,
                     const CRowRules& rules) {
    const std::size_t count = record.fields.size();
    if (count != rules.width) {
        // Too many: the first field too many; too few: the end of the line, where a field is missing.
        const std::size_t offset = count > rules.width ? record.fields[rules.width].offset : recordEnd;
        throw CInputError(reader.Where(offset),
                          std::to_string(rules.width) + " fields as in line " +
                              std::to_string(reader.WhereLine(rules.firstRowOffset).line),
                          std::to_string(count));
    }
}

// The first row after the header rows fixes the number of fields and must reach the date column.
void CheckLayout(const CCsvReader& reader, const CCsvRecord& first, std::size_t recordEnd,
                 std::size_t dateColumn) {
    if (first.fields.size() <= dateColumn) {
        throw CInputError(reader.Where(recordEnd), "a date in column " + std::to_string(dateColumn + 1),
                          "only " + std::to_string(first.fields.size()) + " fields");
    }
}

// The dated rows of one part of the file, in the file's order.
struct CRows {
    std::vector<QUIL::Row> rows;
    double first = 0;
    double last = 0;
};

CRows ReadRows(CCsvReader& reader, const CRowRules& rules) {
    CRows read;
    CCsvRecord record;
    std::size_t previousOffset = 0;
    std::size_t counted = reader.Offset();
    while (reader.Next(record)) {
        CheckFieldCount(reader, record, reader.RecordEnd(), rules);
        const CCsvField& dateField = record.fields[rules.dateColumn];
        const double date = ReadDate(reader, dateField, *rules.dates);
        if (!read.rows.empty() && date == read.last) {
            throw CInputError(reader.Where(dateField.offset),
                              "repeated date " + FormatIsoDate(date) + " (also line " +
                                  std::to_string(reader.WhereLine(previousOffset).line) + ")");
        }
        if (!read.rows.empty() && !rules.InOrder(read.last, date)) {
            throw CInputError(reader.Where(dateField.offset),
                              std::string(rules.newestFirst ? "a date before " : "a date after ") +
                                  FormatIsoDate(read.last) + " (line " +
                                  std::to_string(reader.WhereLine(previousOffset).line) + ")",
                              Quoted(dateField.text));
        }
        if (read.rows.empty()) {
            read.first = date;
        }
        read.last = date;
        previousOffset = record.offset;

        read.rows.push_back(DatedValueRow(record.fields, rules.dateColumn, date));
        if (rules.bytesRead != nullptr && read.rows.size() % kRowsPerCount == 0) {
            *rules.bytesRead += reader.Offset() - counted;
            counted = reader.Offset();
        }
    }
    if (rules.bytesRead != nullptr) {
        *rules.bytesRead += reader.Offset() - counted;
    }
    return read;
}

// Reads the parts side by side. Nothing when a part fails or does not end where the next begins, or when
// two parts' dates are out of order where they meet: reading the whole in one then finds the first
// fault in the file's order and reports it.
std::optional<std::vector<CRows>> ReadParts(const CCsvReader& reader, const std::vector<std::size_t>& points,
                                            const CRowRules& rules) {
    std::vector<std::future<CRows>> reading;
    // One byte per part, not std::vector<bool>, whose bits share words that the parts would write at once.
    std::vector<char> split(points.size() - 1, 0);
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        reading.push_back(std::async(std::launch::async, [&reader, &points, &rules, &split, k] {
            CCsvReader part = reader.Part(points[k], points[k + 1]);
            CRows rows = ReadRows(part, rules);
            split[k] = part.Offset() == points[k + 1] ? 1 : 0;
            return rows;
        }));
    }
    std::vector<CRows> parts;
    bool failed = false;
    for (std::future<CRows>& part : reading) {
        try {
            parts.push_back(part.get());
        } catch (const CInputError&) {
            failed = true;
        }
    }
    if (failed || std::find(split.begin(), split.end(), 0) != split.end()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
        if (!parts[k].rows.empty() && !parts[k - 1].rows.empty() &&
            !rules.InOrder(parts[k - 1].last, parts[k].first)) {
            return std::nullopt;
        }
    }
    return parts;
}

std::vector<CRows> ReadDatedRows(const CCsvReader& reader, std::size_t from, const CRowRules& rules,
                                 unsigned threads) {
    const std::size_t remaining = reader.End() - from;
    const std::size_t parts =
        std::min<std::size_t>(threads, std::max<std::size_t>(1, remaining / kPartBytes));
    if (parts > 1) {
        if (std::optional<std::vector<CRows>> read =
                ReadParts(reader, reader.SplitPoints(from, parts), rules)) {
            return std::move(*read);
        }
    }
    CCsvReader whole = reader.Part(from, reader.End());
    std::vector<CRows> read;
    read.push_back(ReadRows(whole, rules));
    return read;
}

// Whether the dates run newest first: the order of the first two dated rows, when the layout does not
// say. Rows that cannot be read are left to the reading that follows, which reports them.
bool DatesRunNewestFirst(const CCsvReader& reader, std::size_t from, const CSeriesLayout& layout,
                         std::size_t width) {
    if (layout.order != InputOrder::Auto) {
        return layout.order == InputOrder::NewestFirst;
    }
    CCsvReader peek = reader.Part(from, reader.End());
    CCsvRecord record;
    const auto column = static_cast<std::size_t>(layout.dateColumn);
    std::optional<double> dates[2];
    for (std::optional<double>& date : dates) {
        if (!peek.Next(record) || record.fields.size() != width) {
            return false;
        }
        date = layout.dates.Parse(record.fields[column].text);
    }
    return dates[0] && dates[1] && *dates[1] < *dates[0];
}

}  // namespace

CSeries ReadSeries(CCsvReader& reader, const CSeriesLayout& layout) {
    CSeries series;
    series.table = std::make_shared<std::deque<QUIL::Row>>();
    std::vector<CCsvRecord> headers;
    std::vector<std::size_t> headerEnds;
    CCsvRecord record;
    while (static_cast<int>(headers.size()) < layout.headerRows && reader.Next(record)) {
        headers.push_back(record);
        headerEnds.push_back(reader.RecordEnd());
        series.table->push_back(HeaderRow(record));
        series.titles.push_back(reader.WhereEach(record.fields));
    }
    const auto column = static_cast<std::size_t>(layout.dateColumn);
    const std::size_t from = reader.Offset();
    CCsvRecord first;
    if (!reader.Next(first)) {
        if (headers.empty()) {
            throw CInputError({reader.FileName()}, layout.headerRows > 0
                                                       ? "empty file, expected a header row"
                                                       : "empty file, expected a dated row");
        }
        if (static_cast<int>(headers.size()) < layout.headerRows) {
            throw CInputError(reader.WhereLine(reader.Offset()),
                              std::to_string(layout.headerRows) + " header rows",
                              "the end of the file after " + std::to_string(headers.size()));
        }
        // Header rows alone: a series without points, as wide as its first header row.
        CheckLayout(reader, headers.front(), headerEnds.front(), column);
        CRowRules rules;
        rules.width = headers.front().fields.size();
        rules.firstRowOffset = headers.front().offset;
        for (std::size_t h = 1; h < headers.size(); ++h) {
            CheckFieldCount(reader, headers[h], headerEnds[h], rules);
        }
        series.hasPoints = false;
        return series;
    }
    CheckLayout(reader, first, reader.RecordEnd(), column);
    CRowRules rules;
    rules.width = first.fields.size();
    rules.firstRowOffset = first.offset;
    rules.dateColumn = column;
    rules.dates = &layout.dates;
    rules.bytesRead = layout.bytesRead;
    for (std::size_t h = 0; h < headers.size(); ++h) {
        CheckFieldCount(reader, headers[h], headerEnds[h], rules);
    }
    rules.newestFirst = DatesRunNewestFirst(reader, from, layout, rules.width);
    std::vector<CRows> parts = ReadDatedRows(reader, from, rules, std::max(1u, layout.threads));

    std::size_t count = 0;
    for (const CRows& part : parts) {
        count += part.rows.size();
    }
    series.hasPoints = count > 0;
    for (CRows& part : parts) {
        series.table->insert(series.table->end(), std::make_move_iterator(part.rows.begin()),
                             std::make_move_iterator(part.rows.end()));
        part.rows = {};
    }
    if (rules.newestFirst) {
        std::reverse(series.table->begin() + static_cast<std::ptrdiff_t>(headers.size()),
                     series.table->end());
    }
    return series;
}

QUIL::RowTable ReadErrorArray(CCsvReader& reader) {
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    CCsvRecord record;
    while (reader.Next(record)) {
        QUIL::Row row = MakeRow(record.fields.size());
        for (const CCsvField& field : record.fields) {
            row->push_back(field.text.empty() ? QUIL::Variant() : TextCell(field.text));
        }
        table->push_back(std::move(row));
    }
    return table;
}

}  // namespace elmerge
