// How cells become fields again.
//
//   std::string field = CellText(price);          // "101.25"
//   std::string when = FormatIsoDate(45352.5);    // "2024-03-01T12:00"
//
// Dates are day counts (see output/cell_layout.h). A number is written as the shortest text that reads
// back to the same double, without an exponent from 10^-5 up to 10^16 ("100000.0", "0.0001", "29.5"),
// with a decimal point when it is whole, so that it reads back as a double; a whole number read as a
// 64-bit integer or a decimal cell is written back exactly.
#ifndef ELMERGE_CELL_TEXT_H
#define ELMERGE_CELL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quil/table.h"
#include "quil/variant.h"

namespace elmerge {

// How much of a date is written: the day alone, or the time to the minute, the second, the millisecond
// or the microsecond.
enum class DatePrecision { Day, Minutes, Seconds, Milliseconds, Microseconds };

// YYYY-MM-DD, with THH:MM, THH:MM:SS, THH:MM:SS.fff or THH:MM:SS.ffffff when the day count has a time
// (to the nearest microsecond) or least asks for it; a number outside years 0 to 9999.
std::string FormatIsoDate(double day);
void AppendIsoDate(std::string& out, double day, DatePrecision least = DatePrecision::Day);
// What AppendIsoDate writes of the day count by itself.
DatePrecision PrecisionOf(double day);
// For each column of the table, the finest precision its date cells need: every date of a column is
// written alike, so that a reader does not take a midnight stamp among times for a date of another kind.
std::vector<DatePrecision> ColumnDatePrecisions(const QUIL::RowTable& table);
std::string FormatNumber(double value);
void AppendNumber(std::string& out, double value);
// The shortest form alone, a whole value without a decimal point.
void AppendShortestNumber(std::string& out, double value);
void AppendInteger(std::string& out, std::int64_t value);

// The most characters of a plain cell's text: a number, a date or a blank.
inline constexpr std::size_t kPlainCellChars = 40;
// Whether the cell is a number, a date or a blank, whose text WritePlainCell writes.
inline bool IsPlainCell(const VARIANT& cell) {
    constexpr unsigned kPlain = (1u << VT_EMPTY) | (1u << VT_NULL) | (1u << VT_R8) | (1u << VT_DATE) |
                                (1u << VT_I4) | (1u << VT_I8) | (1u << VT_DECIMAL);
    return cell.vt < 32 && ((kPlain >> cell.vt) & 1u) != 0;
}
// Writes the text of a plain cell, at most kPlainCellChars, at out and returns its end: the text
// AppendCellText appends, written where a writer has room for it.
char* WritePlainCell(char* out, const VARIANT& cell, DatePrecision least = DatePrecision::Day);

// The field text of a cell, UTF-8; a date cell to at least the given precision.
std::string CellText(const VARIANT& cell, DatePrecision least = DatePrecision::Day);
void AppendCellText(std::string& out, const VARIANT& cell, DatePrecision least = DatePrecision::Day);
bool IsNumberCell(const VARIANT& cell);

}  // namespace elmerge

#endif  // ELMERGE_CELL_TEXT_H
