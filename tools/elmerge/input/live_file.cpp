/*
 * Reads live points from CSV records and checks their dates against the rows a series already has.
 * Each record becomes a row in the column order of its series, with the date as a cell at
 * dateColumn. The two checks read the date back from that cell, so they need the same dateColumn
 * the points were read with. They report errors at the position saved in the point.
 */
#include "input/live_file.h"

#include <charconv>
#include <memory>
#include <string>

#include "input/field_cells.h"
#include "input/fields.h"
#include "output/cell_text.h"

namespace elmerge {
namespace {

// Turns the number counted from 1 into an index from 0. The whole field must be digits: "2x" stops
// early and is refused, as is a number that overflows.
std::size_t ReadSeriesNumber(const CCsvReader& reader, const CCsvField& field, std::size_t seriesCount) {
    std::size_t number = 0;
    const char* end = field.text.data() + field.text.size();
    const auto [stop, error] = std::from_chars(field.text.data(), end, number);
    if (error != std::errc() || stop != end || number < 1 || number > seriesCount) {
        throw CInputError(reader.Where(field.offset),
                          "a series number from 1 to " + std::to_string(seriesCount), Quoted(field.text));
    }
    return number - 1;
}

}  // namespace

std::vector<CLivePoint> ReadLivePoints(CCsvReader& reader, const std::vector<std::size_t>& seriesWidths,
                                       int dateColumn, const CDateFormat& dates) {
    std::vector<CLivePoint> points;
    CCsvRecord record;
    // Each point's date is placed from the previous one's, so that a long file costs its length.
    std::size_t placedOffset = 0;
    CSourcePosition placed = reader.Where(0);
    while (reader.Next(record)) {
        const std::vector<CCsvField>& fields = record.fields;
        CLivePoint& point = points.emplace_back();
        point.series = ReadSeriesNumber(reader, fields[0], seriesWidths.size());
        const std::size_t width = seriesWidths[point.series];
        // Must come before the field count: a width of 0 would let a record with one field
        // through, and fields[1] is read below.
        if (width == 0) {
            throw CInputError(reader.Where(fields[0].offset),
                              "a series with dated rows to take the layout from",
                              "a series of header rows alone");
        }
        // The width includes the date, so only the series number is extra. The error points at the
        // first surplus field, or at the record's end when fields are missing.
        if (fields.size() != width + 1) {
            throw CInputError(
                reader.Where(fields.size() > width + 1 ? fields[width + 1].offset : reader.RecordEnd()),
                std::to_string(width + 1) + " fields for series " + std::to_string(point.series + 1) +
                    " (its number, the date, then its other columns)",
                std::to_string(fields.size()));
        }
        // placed and placedOffset describe the same spot and must change together.
        placed = reader.WhereFrom(placed, placedOffset, fields[1].offset);
        placedOffset = fields[1].offset;
        point.date = placed;
        const double date = ReadDate(reader, fields[1], dates);
        point.row = std::make_shared<std::vector<QUIL::Variant>>();
        point.row->reserve(width);
        // The date goes in once the row has reached its column: with dateColumn 2, the values a,
        // b, c become a, b, date, c.
        for (std::size_t i = 2; i < fields.size(); ++i) {
            if (point.row->size() == static_cast<std::size_t>(dateColumn)) {
                point.row->emplace_back(date, VT_DATE);
            }
            point.row->push_back(ValueCell(fields[i].text));
        }
        // A date in the last column has no value after it to trigger the insertion above.
        if (point.row->size() == static_cast<std::size_t>(dateColumn)) {
            point.row->emplace_back(date, VT_DATE);
        }
    }
    return points;
}

void CheckLivePointDate(const CLivePoint& point, const QUIL::RowTable& series, int dateColumn,
                        bool replacesNewest) {
    // A point that replaces the newest row is compared with the row before it; with a single row
    // nothing is left to compare. The empty test keeps the unsigned size from wrapping below zero.
    const std::size_t kept = series->size() - (replacesNewest && !series->empty() ? 1 : 0);
    if (kept == 0) {
        return;
    }
    const auto column = static_cast<std::size_t>(dateColumn);
    const double newest = QUIL::CellAt(*QUIL::RowAt(*series, kept - 1), column).date;
    const double date = QUIL::CellAt(*point.row, column).date;
    // An equal date is refused as well.
    if (!(date > newest)) {
        throw CInputError(point.date,
                          "a date after " + FormatIsoDate(newest) + ", the newest date of series " +
                              std::to_string(point.series + 1),
                          FormatIsoDate(date));
    }
}

void CheckLivePointGap(const CLivePoint& point, const QUIL::RowTable& series, int dateColumn,
                       QUIL::IVQXHoliday* calendar, int maxRows) {
    // A limit of zero or less turns the check off.
    if (maxRows <= 0 || series->empty()) {
        return;
    }
    const auto column = static_cast<std::size_t>(dateColumn);
    const double newest = QUIL::CellAt(*series->back(), column).date;
    const double date = QUIL::CellAt(*point.row, column).date;
    const double gap = date - newest;
    // With newest 100 and maxRows 5, a date of 105.5 returns here, while 106 is counted: days 101
    // to 105 make 5 rows, which still passes.
    if (!(gap >= 1.0 + maxRows)) {
        return;  // even with every day accepted, no more rows than allowed
    }
    // Counted only until the limit is passed: the days a calendar refuses are at most a few per week.
    BSTR name = nullptr;
    long long rows = 0;
    // Steps keep the newest row's time of day, and without a calendar each day counts.
    for (double day = 1; day <= gap && rows <= maxRows; ++day) {
        // A row on the point's own date gives way to the point.
        const bool accepted = calendar == nullptr || calendar->IsBusinessDay(name, newest + day);
        rows += accepted && newest + day != date ? 1 : 0;
    }
    if (rows > maxRows) {
        throw CInputError(point.date,
                          "a live point of series " + std::to_string(point.series + 1) + " at most " +
                              std::to_string(maxRows) + " gap rows after its newest date " +
                              FormatIsoDate(newest) + " (--max-gap-rows)",
                          FormatIsoDate(date));
    }
}

}  // namespace elmerge
