// CPosition: a table cell named by its row and column, ordered row by row, then column by column.
//
//   using QUIL::DataProvider::Instrument::CPosition;
//   std::list<CPosition> cells{CPosition(1, 2), CPosition(4, 2)};
//   CPosition(2, 5) < CPosition(3, 0);   // true: rows compare first
//   CPosition(-1, 9) < CPosition(0, 0);  // true: rows and columns are signed
//
// A plain value, copied freely; polymorphic so that a caller may derive from it.
#ifndef QUIL_POSITION_H
#define QUIL_POSITION_H

#include <cstdint>

#include "quil/export.h"

namespace QUIL::DataProvider::Instrument {

class QUIL_API CPosition {
public:
    CPosition();  // row 0, column 0
    CPosition(int row, int col);
    CPosition(const CPosition& other);
    CPosition& operator=(const CPosition& other);
    virtual ~CPosition();

    void SetRow(int row);
    void SetCol(int col);
    int GetRow() const;
    int GetCol() const;

    bool operator==(const CPosition& other) const;
    bool operator!=(const CPosition& other) const;
    // Row first, then column; both signed.
    bool operator<(const CPosition& other) const;

protected:
    std::int32_t m_row;
    std::int32_t m_col;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_POSITION_H
