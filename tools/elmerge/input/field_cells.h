// How CSV fields become cells.
//
//   QUIL::Variant price = ValueCell("101.25");    // VT_R8; "12000" VT_I8, "" VT_EMPTY, "n/a" a text
//
// A whole number read as a 64-bit integer or a decimal cell is written back exactly (see
// output/cell_text.h).
#ifndef ELMERGE_FIELD_CELLS_H
#define ELMERGE_FIELD_CELLS_H

#include <cstdint>
#include <string_view>

#include "quil/variant.h"

namespace elmerge {

// A VT_BSTR cell holding the text (UTF-8), embedded NULs included.
QUIL::Variant TextCell(std::string_view utf8);
// A VT_I8 cell for a whole number that fits in 64 bits, a VT_DECIMAL cell for one of up to 28 digits
// beyond, a VT_R8 cell for another number, VT_EMPTY for an empty field, otherwise a text cell.
QUIL::Variant ValueCell(std::string_view utf8);
QUIL::Variant IntegerCell(std::int64_t value);

}  // namespace elmerge

#endif  // ELMERGE_FIELD_CELLS_H
