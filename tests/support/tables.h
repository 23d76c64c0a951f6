// Small builders and a readable rendering of cells, rows and tables for the tests.
//
//   RowTable series = Table({{Date(1), 10.0}, {Date(2), 20.0}});
//   EXPECT_EQ(Render(series), (std::vector<std::string>{"d1 10", "d2 20"}));
#ifndef QUIL_TESTS_SUPPORT_TABLES_H
#define QUIL_TESTS_SUPPORT_TABLES_H

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quil/table.h"

namespace QUIL::Testing {

inline Variant Date(double day) {
    return Variant(day, VT_DATE);
}

inline Row MakeRow(std::initializer_list<Variant> cells) {
    return std::make_shared<std::vector<Variant>>(cells);
}

inline RowTable Table(std::initializer_list<std::initializer_list<Variant>> rows) {
    auto table = std::make_shared<std::deque<Row>>();
    for (const auto& cells : rows) {
        table->push_back(MakeRow(cells));
    }
    return table;
}

inline RowTable EmptyTable() {
    return std::make_shared<std::deque<Row>>();
}

// "d3" for a date, "1.5" for a number or integer, "'text'" for a text, "_" for an empty cell,
// "err:0x80004005" for an error, "vt:N" for anything else.
inline std::string Render(const VARIANT& cell) {
    std::ostringstream out;
    switch (cell.vt) {
        case VT_EMPTY:
            return "_";
        case VT_DATE:
            out << 'd' << cell.date;
            break;
        case VT_R8:
            out << cell.dblVal;
            break;
        case VT_I4:
            out << cell.lVal;
            break;
        case VT_BSTR: {
            out << '\'';
            for (UINT i = 0; i < SysStringLen(cell.bstrVal); ++i) {
                out << static_cast<char>(cell.bstrVal[i]);
            }
            out << '\'';
            break;
        }
        case VT_ERROR:
            out << "err:0x" << std::hex << static_cast<unsigned>(cell.scode);
            break;
        default:
            out << "vt:" << cell.vt;
    }
    return out.str();
}

// The cells of a row separated by spaces.
inline std::string Render(const Row& row) {
    if (!row) {
        return "<no row>";
    }
    std::string text;
    for (const Variant& cell : *row) {
        text += (text.empty() ? "" : " ") + Render(cell);
    }
    return text;
}

inline std::vector<std::string> Render(const RowTable& table) {
    std::vector<std::string> rows;
    for (const Row& row : *table) {
        rows.push_back(Render(row));
    }
    return rows;
}

}  // namespace QUIL::Testing

#endif  // QUIL_TESTS_SUPPORT_TABLES_H
