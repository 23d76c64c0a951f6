/*
 * Maps the merger's null rule to one cell, which CPairWalk builds once and reuses as its filler.
 */
#include "missing_point.h"

namespace QUIL {

Variant MissingPointCell(Tools::TypeNull type) {
    switch (type) {
        case Tools::NullZero:
            return Variant(L"0");
        case Tools::NullNA:
            return Variant(L"#N/A");
        case Tools::NullNoData:
            return Variant(L"#N/A ND");
        case Tools::NullBlank:
        case Tools::NullCommonDatesOnly:
        // The pair walk needs this blank only once an array is consumed; until then its current,
        // older row supplies the cells.
        case Tools::NullPreviousValue:
        case Tools::NullNextValue:
            break;
    }
    return Variant();
}

}  // namespace QUIL
