/*
 * Turns CSV records into shared tables of cells, one record at a time. ReadSeries takes the header
 * rows as text, lets the first record after them set the field count, and then checks each dated
 * record against that count and the previous date before adding its row. ReadErrorArray does no
 * such checks and takes rows of any width. A failed check throws, so the caller gets no partial
 * table.
 */
#include "series_file.h"

#include <memory>
#include <string>
#include <vector>

#include "cells.h"
#include "fields.h"

namespace elmerge {
namespace {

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

void CheckFieldCount(const CCsvReader& reader, const CCsvRecord& record, const CCsvRecord& first) {
    if (record.fields.size() != first.fields.size()) {
        // An empty line arrives as one field without text and is reported as such rather than as
        // "1". In a series of one column its count matches, so it passes here and goes on to the
        // date check.
        const bool emptyLine = record.fields.size() == 1 && record.fields[0].text.empty();
        throw CInputError(
            reader.Where(record.line, 0),
            std::to_string(first.fields.size()) + " fields as in line " + std::to_string(first.line),
            emptyLine ? std::string("an empty line") : std::to_string(record.fields.size()));
    }
}

// The first row after the header rows fixes the number of fields and must reach the date column.
void CheckLayout(const CCsvReader& reader, const CCsvRecord& first, const CSeriesLayout& layout) {
    if (first.fields.size() <= static_cast<std::size_t>(layout.dateColumn)) {
        throw CInputError(reader.Where(first.line, 0),
                          "a date in column " + std::to_string(layout.dateColumn + 1),
                          "only " + std::to_string(first.fields.size()) + " fields");
    }
}

}  // namespace

QUIL::RowTable ReadSeries(CCsvReader& reader, const CSeriesLayout& layout) {
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    std::vector<CCsvRecord> headers;
    CCsvRecord record;
    // The header count is tested before reader.Next, so that no dated record is consumed once the
    // headers are complete. Input that ends early gives a table of the header rows it had.
    while (static_cast<int>(headers.size()) < layout.headerRows && reader.Next(record)) {
        headers.push_back(record);
        table->push_back(HeaderRow(record));
    }
    CCsvRecord first;
    int previousLine = 0;
    double previousDate = 0;
    const auto column = static_cast<std::size_t>(layout.dateColumn);
    while (reader.Next(record)) {
        // An empty first means that no dated record has been seen. CheckLayout guarantees at least
        // dateColumn + 1 fields, so this block runs once. The headers were kept until now because
        // their width can be judged only against this record; without a dated record it is not
        // checked.
        if (first.fields.empty()) {
            CheckLayout(reader, record, layout);
            first = record;
            for (const CCsvRecord& header : headers) {
                CheckFieldCount(reader, header, first);
            }
        }
        CheckFieldCount(reader, record, first);
        const double date = ReadDate(reader, record.fields[column]);
        // previousLine stays 0 until a dated row has been accepted, so the first date is compared
        // with nothing. The negated comparison refuses an equal date as well as an earlier one:
        // 2024-01-02 twice in a row is an error at the second.
        if (previousLine > 0 && !(date > previousDate)) {
            throw CInputError(reader.Where(record.line, record.fields[column].column),
                              "a date after " + FormatIsoDate(previousDate) + " (line " +
                                  std::to_string(previousLine) + ")",
                              record.fields[column].text);
        }
        previousLine = record.line;
        previousDate = date;

        QUIL::Row row = MakeRow(record.fields.size());
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            // The date column reuses the number already parsed and checked, tagged as a date; the
            // other fields are interpreted one by one.
            row->push_back(i == column ? QUIL::Variant(date, VT_DATE) : ValueCell(record.fields[i].text));
        }
        table->push_back(std::move(row));
    }
    return table;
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
