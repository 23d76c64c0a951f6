// How CSV fields become cells.
//
//   QUIL::Variant price = ValueCell("101.25");    // VT_R8; "12000" VT_I8, "" VT_EMPTY, "n/a" a text
//   QUIL::Row row = DatedValueRow(record.fields, /*dateColumn=*/0, day);  // a dated row's cells
//
// A whole number read as a 64-bit integer or a decimal cell is written back exactly (see
// output/cell_text.h).
#ifndef ELMERGE_FIELD_CELLS_H
#define ELMERGE_FIELD_CELLS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "input/csv_reader.h"
#include "quil/table.h"
#include "quil/variant.h"

namespace elmerge {

// A VT_BSTR cell holding the text (UTF-8), embedded NULs included.
QUIL::Variant TextCell(std::string_view utf8);
// A VT_I8 cell for a whole number that fits in 64 bits, a VT_DECIMAL cell for one of up to 28 digits
// beyond, a VT_R8 cell for another number, VT_EMPTY for an empty field, otherwise a text cell.
QUIL::Variant ValueCell(std::string_view utf8);
QUIL::Variant IntegerCell(std::int64_t value);

// The forms most fields have, read in one pass into cell (VT_EMPTY before): -?[0-9]{1,18} as VT_I8 and
// -?[0-9]+\.[0-9]+ of up to 15 digits as VT_R8, each the very cell ValueCell makes of it. False, the cell
// left as it was, for any other text (a negative zero included), which ValueCell reads.
bool ReadPlainNumberCell(std::string_view utf8, VARIANT& cell);
// The cells of a dated record, made in place in the row: the date column a VT_DATE cell of date, every
// other field the cell ValueCell makes of it.
QUIL::Row DatedValueRow(const std::vector<CCsvField>& fields, std::size_t dateColumn, double date);

}  // namespace elmerge

#endif  // ELMERGE_FIELD_CELLS_H
