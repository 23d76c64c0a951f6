// Cell-for-cell equality of tables: the same rows, each with the same cells (tag and payload, a text's
// characters), for comparing what two ways of merging give.
//
//   EXPECT_EQ(Testing::FirstDifference(*expected, *actual), "");
#ifndef QUIL_TESTS_HISTORY_TABLE_EQUALITY_H
#define QUIL_TESTS_HISTORY_TABLE_EQUALITY_H

#include <cstring>
#include <deque>
#include <string>

#include "quil/table.h"

namespace QUIL::Testing {

inline bool SameCell(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) {
        return false;
    }
    if (a.vt == VT_BSTR) {
        const UINT length = SysStringLen(a.bstrVal);
        return length == SysStringLen(b.bstrVal) &&
               (length == 0 || std::memcmp(a.bstrVal, b.bstrVal, length * sizeof(OLECHAR)) == 0);
    }
    return a.vt == VT_EMPTY || a.vt == VT_NULL || a.llVal == b.llVal;
}

inline bool SameRow(const std::vector<Variant>& a, const std::vector<Variant>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameCell(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// "" when the tables hold the same rows; else where they first differ.
inline std::string FirstDifference(const std::deque<Row>& expected, const std::deque<Row>& actual) {
    if (expected.size() != actual.size()) {
        return "row counts " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!SameRow(*expected[i], *actual[i])) {
            return "row " + std::to_string(i) + " of " + std::to_string(expected.size());
        }
    }
    return "";
}

}  // namespace QUIL::Testing

#endif  // QUIL_TESTS_HISTORY_TABLE_EQUALITY_H
