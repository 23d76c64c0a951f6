// The cell that stands for a point a series lacks, by the merger's null rule.
#ifndef QUIL_HISTORY_MISSING_POINT_H
#define QUIL_HISTORY_MISSING_POINT_H

#include "quil/table.h"
#include "quil/variant.h"

namespace QUIL {

// The text "0", "#N/A" or "#N/A ND" for NullZero, NullNA and NullNoData; an empty cell for every other
// rule, including values outside the enumeration.
Variant MissingPointCell(Tools::TypeNull type);

}  // namespace QUIL

#endif  // QUIL_HISTORY_MISSING_POINT_H
