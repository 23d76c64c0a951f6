#include "cells.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "fields.h"
#include "utf8.h"

namespace elmerge {
namespace {

using std::chrono::days;
using std::chrono::year_month_day;

// Appends value with width digits, zeros in front.
void AppendDigits(std::string& out, int value, int width) {
    char digits[6];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

// Numbers from 10^-5 up to 10^16 are written without an exponent.
constexpr double kPlainFrom = 1e-5;
constexpr double kPlainBelow = 1e16;

// Writes value into buffer when it is a whole number of hundredths below 10^13 in magnitude (prices, for
// the most part) and returns the end; null otherwise. Such a value has at most 15 significant digits, so
// its hundredths, trailing zeros left out, are the shortest text that reads back to it.
char* AppendHundredths(char* buffer, double value) {
    constexpr double kLargest = 1e15;  // hundredths
    const double hundredths = value * 100;
    if (!(std::fabs(hundredths) < kLargest)) {
        return nullptr;
    }
    const long long count = std::llround(hundredths);
    if (static_cast<double>(count) / 100 != value) {
        return nullptr;
    }
    char* out = buffer;
    if (count < 0) {
        *out++ = '-';
    }
    const unsigned long long magnitude =
        count < 0 ? 0ULL - static_cast<unsigned long long>(count) : static_cast<unsigned long long>(count);
    out = std::to_chars(out, out + 20, magnitude / 100).ptr;
    const auto cents = static_cast<unsigned>(magnitude % 100);
    if (cents != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) {
            *out++ = static_cast<char>('0' + cents % 10);
        }
    }
    return out;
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

QUIL::Variant IntegerCell(std::int64_t value) {
    QUIL::Variant cell;
    cell.vt = VT_I8;
    cell.llVal = value;
    return cell;
}

QUIL::Variant ValueCell(std::string_view utf8) {
    if (utf8.empty()) {
        return QUIL::Variant();
    }
    // Most fields hold a decimal point: only a field of digits can be a whole number.
    const bool digitsOnly =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    if (digitsOnly) {
        if (const std::optional<std::int64_t> integer = ParseInteger(utf8)) {
            return IntegerCell(*integer);
        }
    }
    if (const std::optional<double> number = ParseNumber(utf8)) {
        return QUIL::Variant(*number);
    }
    return TextCell(utf8);
}

void AppendIsoDate(std::string& out, double dayCount) {
    constexpr double kFarOut = 1e7;  // well past year 9999 either way, and within an int
    constexpr long long kMicrosecondsPerDay = 1000000LL * kSecondsPerDay;
    if (!(std::fabs(dayCount) < kFarOut)) {
        AppendNumber(out, dayCount);
        return;
    }
    double whole = std::floor(dayCount);
    long long microseconds = std::llround((dayCount - whole) * static_cast<double>(kMicrosecondsPerDay));
    if (microseconds == kMicrosecondsPerDay) {
        whole += 1;
        microseconds = 0;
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
    if (microseconds == 0) {
        return;
    }
    const auto seconds = static_cast<int>(microseconds / 1000000);
    out += 'T';
    AppendDigits(out, seconds / 3600, 2);
    out += ':';
    AppendDigits(out, seconds / 60 % 60, 2);
    if (microseconds % 60000000 != 0) {
        out += ':';
        AppendDigits(out, seconds % 60, 2);
    }
    // Milliseconds when the time has no finer part, else microseconds.
    const auto fraction = static_cast<int>(microseconds % 1000000);
    if (fraction % 1000 != 0) {
        out += '.';
        AppendDigits(out, fraction, 6);
    } else if (fraction != 0) {
        out += '.';
        AppendDigits(out, fraction / 1000, 3);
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
    char* end = nullptr;
    const double magnitude = std::fabs(value);
    if (magnitude >= kPlainFrom && magnitude < kPlainBelow) {
        end = AppendHundredths(buffer, value);
        if (end == nullptr) {
            end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        }
    } else if (value == 0) {
        end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    }
    out.append(buffer, end);
}

void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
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
            AppendInteger(out, cell.lVal);
            return;
        case VT_I8:
            AppendInteger(out, cell.llVal);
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
    return cell.vt == VT_R8 || cell.vt == VT_I4 || cell.vt == VT_I8;
}

}  // namespace elmerge
