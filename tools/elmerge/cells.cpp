#include "cells.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "fields.h"
#include "utf8.h"

namespace elmerge {
namespace {

using std::chrono::days;
using std::chrono::year_month_day;

// Appends value with width digits, zeros in front.
void AppendDigits(std::string& out, int value, int width) {
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

QUIL::Variant TextCell(std::string_view utf8) {
    const std::wstring wide = QUIL::Platform::WidenUtf8(utf8);
    QUIL::Variant cell;
    cell.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (cell.bstrVal == nullptr) {
        throw QUIL::VariantError(E_OUTOFMEMORY);
    }
    cell.vt = VT_BSTR;
    return cell;
}

QUIL::Variant ValueCell(std::string_view utf8) {
    if (utf8.empty()) {
        return QUIL::Variant();
    }
    if (const std::optional<double> number = ParseNumber(utf8)) {
        return QUIL::Variant(*number);
    }
    return TextCell(utf8);
}

void AppendIsoDate(std::string& out, double dayCount) {
    constexpr double kFarOut = 1e7;  // well past year 9999 either way, and within an int
    if (!(std::fabs(dayCount) < kFarOut)) {
        AppendNumber(out, dayCount);
        return;
    }
    double whole = std::floor(dayCount);
    auto seconds = static_cast<int>(std::lround((dayCount - whole) * kSecondsPerDay));
    if (seconds == kSecondsPerDay) {
        whole += 1;
        seconds = 0;
    }
    const year_month_day date{kDayZero + days{static_cast<int>(whole)}};
    const int y = static_cast<int>(date.year());
    if (y < 0 || y > 9999) {
        AppendNumber(out, dayCount);
        return;
    }
    AppendDigits(out, y, 4);
    out += '-';
    AppendDigits(out, static_cast<int>(static_cast<unsigned>(date.month())), 2);
    out += '-';
    AppendDigits(out, static_cast<int>(static_cast<unsigned>(date.day())), 2);
    if (seconds != 0) {
        out += 'T';
        AppendDigits(out, seconds / 3600, 2);
        out += ':';
        AppendDigits(out, seconds / 60 % 60, 2);
        if (seconds % 60 != 0) {
            out += ':';
            AppendDigits(out, seconds % 60, 2);
        }
    }
}

std::string FormatIsoDate(double dayCount) {
    std::string text;
    AppendIsoDate(text, dayCount);
    return text;
}

std::string FormatNumber(double value) {
    std::string text;
    AppendNumber(text, value);
    return text;
}

void AppendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendCellText(std::string& out, const VARIANT& cell) {
    switch (cell.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return;
        case VT_R8:
            AppendNumber(out, cell.dblVal);
            return;
        case VT_DATE:
            AppendIsoDate(out, cell.date);
            return;
        case VT_I4:
            out += std::to_string(cell.lVal);
            return;
        case VT_BSTR:
            out += QUIL::Platform::NarrowToUtf8(std::wstring_view(cell.bstrVal, SysStringLen(cell.bstrVal)));
            return;
        default:
            // The tool makes no other cells and the merge copies cells or makes dates, texts and blanks.
            throw std::logic_error("a cell of type " + std::to_string(cell.vt) + " cannot be written");
    }
}

std::string CellText(const VARIANT& cell) {
    std::string text;
    AppendCellText(text, cell);
    return text;
}

bool IsNumberCell(const VARIANT& cell) {
    return cell.vt == VT_R8 || cell.vt == VT_I4;
}

}  // namespace elmerge
