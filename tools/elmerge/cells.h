// How CSV fields become cells and cells become fields again.
//
//   QUIL::Variant price = ValueCell("101.25");    // VT_R8; "12000" VT_I8, "" VT_EMPTY, "n/a" a text
//   std::string field = CellText(price);          // "101.25"
//   std::string when = FormatIsoDate(45352.5);    // "2024-03-01T12:00"
//
// Dates are day counts (see fields.h). A number is written as the shortest text that reads back to the
// same double, without an exponent from 10^-5 up to 10^16 ("100000", "0.0001", "29.5"); a whole number
// read as a 64-bit integer is written back exactly.
#ifndef ELMERGE_CELLS_H
#define ELMERGE_CELLS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "quil/variant.h"

namespace elmerge {

// A VT_BSTR cell holding the text (UTF-8), embedded NULs included.
QUIL::Variant TextCell(std::string_view utf8);
// A VT_I8 cell for a whole number that fits in 64 bits, a VT_R8 cell for another number, VT_EMPTY for an
// empty field, otherwise a text cell.
QUIL::Variant ValueCell(std::string_view utf8);
QUIL::Variant IntegerCell(std::int64_t value);

// YYYY-MM-DD, with THH:MM, THH:MM:SS, THH:MM:SS.fff or THH:MM:SS.ffffff when the day count has a time
// (to the nearest microsecond); a number outside years 0 to 9999.
std::string FormatIsoDate(double day);
void AppendIsoDate(std::string& out, double day);
std::string FormatNumber(double value);
void AppendNumber(std::string& out, double value);
void AppendInteger(std::string& out, std::int64_t value);

// The field text of a cell, UTF-8.
std::string CellText(const VARIANT& cell);
void AppendCellText(std::string& out, const VARIANT& cell);
bool IsNumberCell(const VARIANT& cell);

}  // namespace elmerge

#endif  // ELMERGE_CELLS_H
