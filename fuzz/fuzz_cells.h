// Cells, rows and tables made from fuzzer input: every tag the library meets, dates that mostly increase
// with now and then one that is not a date or not a number, ragged rows, and bounded sizes.
//
//   CFuzzInput input(data, size);
//   QUIL::RowTable series = DecodeTable(input, /*dateColumn=*/0);
//   QUIL::Row point = DecodeRow(input, 0, /*day=*/12.0);
#ifndef QUIL_FUZZ_FUZZ_CELLS_H
#define QUIL_FUZZ_FUZZ_CELLS_H

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "quil/table.h"

constexpr int kMaxRowWidth = 6;
constexpr int kMaxDecodedRows = 12;

// Day counts worth meeting besides small ones: the bounds of the valid dates (years 100 and 9999), just
// past them, far past them, and values that are not numbers.
inline double DecodeDay(CFuzzInput& input, double previous) {
    static constexpr double kSpecialDays[] = {-657434.0,
                                              -657435.0,
                                              2958465.0,
                                              2958466.0,
                                              -1e300,
                                              1e300,
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              0.5,
                                              -0.25};
    switch (input.Below(16)) {
        case 0:
            return input.Pick(kSpecialDays);
        case 1:
            return input.AnyDouble();
        case 2:
            return previous - input.Between(0, 3);  // out of order or repeated
        case 3:
            return previous + input.Between(0, 3) + 0.5;
        default:
            return previous + input.Between(0, 3);
    }
}

// A VARIANT with a tag the platform cannot copy: copies of it fail with a VariantError.
inline QUIL::Variant UncopyableCell(VARTYPE tag) {
    QUIL::Variant cell;
    cell.vt = tag;
    return cell;
}

inline QUIL::Variant DecodeCell(CFuzzInput& input) {
    static constexpr const wchar_t* kTexts[] = {L"",  L"0",     L"#N/A",      L"#N/A ND",
                                                L"x", L"price", L"2024-01-02"};
    static constexpr VARTYPE kUncopyable[] = {VT_DISPATCH,      VT_UNKNOWN,       VT_VARIANT,
                                              VT_ARRAY | VT_R8, VT_BYREF | VT_I4, 0xFFFF};
    switch (input.Below(12)) {
        case 0:
            return QUIL::Variant();
        case 1:
            return QUIL::Variant(input.Between(-2, 40), VT_DATE);
        case 2:
            return QUIL::Variant(static_cast<std::int32_t>(input.SmallOrExtreme(-5, 5)));
        case 3:
        case 4:
            return QUIL::Variant(input.Pick(kTexts));
        case 5: {
            QUIL::Variant nullText;  // the null BSTR is the empty text
            nullText.vt = VT_BSTR;
            nullText.bstrVal = nullptr;
            return nullText;
        }
        case 6: {
            QUIL::Variant error;
            error.vt = VT_ERROR;
            error.scode = E_FAIL;
            return error;
        }
        case 7: {
            QUIL::Variant flag;
            flag.vt = input.Bool() ? VT_BOOL : VT_NULL;
            flag.boolVal = VARIANT_TRUE;
            return flag;
        }
        case 8:
            return input.OneIn(4) ? UncopyableCell(input.Pick(kUncopyable))
                                  : QUIL::Variant(input.AnyDouble());
        default:
            return QUIL::Variant(static_cast<double>(input.Between(-100, 100)) / 4);
    }
}

// A row of width cells whose cell at dateColumn is mostly a date of the given day.
inline QUIL::Row DecodeRow(CFuzzInput& input, int width, int dateColumn, double day) {
    auto row = std::make_shared<std::vector<QUIL::Variant>>();
    row->reserve(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        const bool dateCell = i == dateColumn && !input.OneIn(16);
        row->push_back(dateCell ? QUIL::Variant(day, VT_DATE) : DecodeCell(input));
    }
    return row;
}

inline QUIL::Row DecodeRow(CFuzzInput& input, int dateColumn, double day) {
    return DecodeRow(input, input.Between(0, kMaxRowWidth), dateColumn, day);
}

// A series: up to kMaxDecodedRows rows of one width (now and then a ragged one), dates mostly increasing.
inline QUIL::RowTable DecodeTable(CFuzzInput& input, int dateColumn) {
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    const int rows = input.Between(0, kMaxDecodedRows);
    const int width = input.Between(0, kMaxRowWidth);
    double day = input.Between(-3, 20);
    for (int i = 0; i < rows; ++i) {
        const int rowWidth = input.OneIn(8) ? input.Between(0, kMaxRowWidth) : width;
        table->push_back(DecodeRow(input, rowWidth, dateColumn, day));
        day = DecodeDay(input, day);
    }
    return table;
}

#endif  // QUIL_FUZZ_FUZZ_CELLS_H
