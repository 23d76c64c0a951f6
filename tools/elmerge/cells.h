// How CSV fields become cells and cells become fields again.
//
//   std::optional<double> day = ParseIsoDate("2024-03-01");  // 45352: days since 1899-12-30
//   QUIL::Variant price = ValueCell("101.25");               // VT_R8; "" gives VT_EMPTY, "n/a" a text
//   std::string field = CellText(price);                     // "101.25"
//   std::string when = FormatIsoDate(45352.5);               // "2024-03-01T12:00"
//
// Dates are day counts with the time of day as the fraction, so that later dates are greater numbers.
// Numbers are written in the shortest form that reads back to the same double.
#ifndef ELMERGE_CELLS_H
#define ELMERGE_CELLS_H

#include <optional>
#include <string>
#include <string_view>

#include "quil/variant.h"

namespace elmerge {

// YYYY-MM-DD, optionally followed by THH:MM or THH:MM:SS; nullopt for anything else.
std::optional<double> ParseIsoDate(std::string_view text);
// A finite decimal number ("-1.5", "2e3"); nullopt for anything else, infinities and NaN included.
std::optional<double> ParseNumber(std::string_view text);

// A VT_BSTR cell holding the text (UTF-8), embedded NULs included.
QUIL::Variant TextCell(std::string_view utf8);
// A VT_R8 cell for a number, VT_EMPTY for an empty field, otherwise a text cell.
QUIL::Variant ValueCell(std::string_view utf8);

// YYYY-MM-DD with THH:MM[:SS] when the day count has a time; a number outside years 0 to 9999.
std::string FormatIsoDate(double day);
void AppendIsoDate(std::string& out, double day);
std::string FormatNumber(double value);
void AppendNumber(std::string& out, double value);

// The field text of a cell, UTF-8.
std::string CellText(const VARIANT& cell);
void AppendCellText(std::string& out, const VARIANT& cell);
bool IsNumberCell(const VARIANT& cell);

}  // namespace elmerge

#endif  // ELMERGE_CELLS_H
