// A table cell's row and column, and their order.
#include "quil/position.h"

namespace QUIL::DataProvider::Instrument {

CPosition::CPosition() : m_row(0), m_col(0) {}

CPosition::CPosition(int row, int col) : m_row(row), m_col(col) {}

CPosition::CPosition(const CPosition& other) = default;

CPosition& CPosition::operator=(const CPosition& other) = default;

CPosition::~CPosition() = default;

void CPosition::SetRow(int row) {
    m_row = row;
}

void CPosition::SetCol(int col) {
    m_col = col;
}

int CPosition::GetRow() const {
    return m_row;
}

int CPosition::GetCol() const {
    return m_col;
}

bool CPosition::operator==(const CPosition& other) const {
    return m_row == other.m_row && m_col == other.m_col;
}

bool CPosition::operator!=(const CPosition& other) const {
    // Defined through operator== so that the two can't come to disagree.
    return !(*this == other);
}

bool CPosition::operator<(const CPosition& other) const {
    // The row decides and the column only breaks a tie: (1, 9) comes before (2, 0), and (1, 2)
    // before (1, 3). Equal positions are not less than each other either way, as ordered
    // containers need.
    if (m_row != other.m_row) {
        return m_row < other.m_row;
    }
    return m_col < other.m_col;
}

}  // namespace QUIL::DataProvider::Instrument
