#include "output/cell_text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "output/cell_layout.h"
#include "utf8/utf8.h"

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

// A day count as its whole day and the microseconds into it, rounded to the nearest microsecond.
struct CSplitDay {
    double whole = 0;
    long long microseconds = 0;
    bool inRange = false;  // within years 0 to 9999, so written as a date
};

CSplitDay SplitDay(double dayCount) {
    constexpr double kFarOut = 1e7;  // well past year 9999 either way, and within an int
    constexpr long long kMicrosecondsPerDay = 1000000LL * kSecondsPerDay;
    CSplitDay split;
    if (!(std::fabs(dayCount) < kFarOut)) {
        return split;
    }
    split.whole = std::floor(dayCount);
    split.microseconds = std::llround((dayCount - split.whole) * static_cast<double>(kMicrosecondsPerDay));
    if (split.microseconds == kMicrosecondsPerDay) {
        split.whole += 1;
        split.microseconds = 0;
    }
    const int year = static_cast<int>(year_month_day{kDayZero + days{static_cast<int>(split.whole)}}.year());
    split.inRange = year >= 0 && year <= 9999;
    return split;
}

// A decimal cell's number: its digits, with as many after the point as its scale says.
void AppendDecimal(std::string& out, const VARIANT& cell) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&cell);
    std::uint32_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, bytes + kDecimalHigh, sizeof high);
    std::memcpy(&low, bytes + kDecimalLow, sizeof low);
    DecimalMagnitude magnitude = (static_cast<DecimalMagnitude>(high) << 64) | low;
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t scale = bytes[kDecimalScale];
    digits.append(digits.size() <= scale ? scale + 1 - digits.size() : 0, '0');
    if ((bytes[kDecimalSign] & kDecimalNegative) != 0) {
        out += '-';
    }
    for (std::size_t i = digits.size(); i-- > 0;) {
        out += digits[i];
        if (i == scale && scale != 0) {
            out += '.';
        }
    }
}

}  // namespace

DatePrecision PrecisionOf(double dayCount) {
    const long long microseconds = SplitDay(dayCount).microseconds;
    return microseconds == 0              ? DatePrecision::Day
           : microseconds % 60000000 == 0 ? DatePrecision::Minutes
           : microseconds % 1000000 == 0  ? DatePrecision::Seconds
           : microseconds % 1000 == 0     ? DatePrecision::Milliseconds
                                          : DatePrecision::Microseconds;
}

std::vector<DatePrecision> ColumnDatePrecisions(const QUIL::RowTable& table) {
    std::vector<DatePrecision> precisions;
    for (const QUIL::Row& row : *table) {
        if (precisions.size() < row->size()) {
            precisions.resize(row->size(), DatePrecision::Day);
        }
        for (std::size_t i = 0; i < row->size(); ++i) {
            const VARIANT& cell = (*row)[i];
            if (cell.vt == VT_DATE && precisions[i] != DatePrecision::Microseconds) {
                precisions[i] = std::max(precisions[i], PrecisionOf(cell.date));
            }
        }
    }
    return precisions;
}

void AppendIsoDate(std::string& out, double dayCount, DatePrecision least) {
    const CSplitDay split = SplitDay(dayCount);
    if (!split.inRange) {
        AppendShortestNumber(out, dayCount);  // a day count, not a number read from a field
        return;
    }
    const long long microseconds = split.microseconds;
    const year_month_day date{kDayZero + days{static_cast<int>(split.whole)}};
    const int y = static_cast<int>(date.year());
    AppendDigits(out, y, 4);
    out += '-';
    AppendDigits(out, static_cast<int>(static_cast<unsigned>(date.month())), 2);
    out += '-';
    AppendDigits(out, static_cast<int>(static_cast<unsigned>(date.day())), 2);
    const DatePrecision precision = std::max(least, PrecisionOf(dayCount));
    if (precision == DatePrecision::Day) {
        return;
    }
    const auto seconds = static_cast<int>(microseconds / 1000000);
    out += 'T';
    AppendDigits(out, seconds / 3600, 2);
    out += ':';
    AppendDigits(out, seconds / 60 % 60, 2);
    if (precision >= DatePrecision::Seconds) {
        out += ':';
        AppendDigits(out, seconds % 60, 2);
    }
    const auto fraction = static_cast<int>(microseconds % 1000000);
    if (precision == DatePrecision::Microseconds) {
        out += '.';
        AppendDigits(out, fraction, 6);
    } else if (precision == DatePrecision::Milliseconds) {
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
    const std::size_t start = out.size();
    AppendShortestNumber(out, value);
    // A whole double ("2.", "2.0", "1e5" as read) keeps a decimal point, so that it reads back as the
    // double it is and not as a whole number; a negative zero reads back as a double already.
    if (out.find_first_not_of("-0123456789", start) == std::string::npos &&
        !(value == 0 && std::signbit(value))) {
        out += ".0";
    }
}

void AppendShortestNumber(std::string& out, double value) {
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

void AppendCellText(std::string& out, const VARIANT& cell, DatePrecision least) {
    switch (cell.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return;
        case VT_R8:
            AppendNumber(out, cell.dblVal);
            return;
        case VT_DATE:
            AppendIsoDate(out, cell.date, least);
            return;
        case VT_I4:
            AppendInteger(out, cell.lVal);
            return;
        case VT_I8:
            AppendInteger(out, cell.llVal);
            return;
        case VT_DECIMAL:
            AppendDecimal(out, cell);
            return;
        case VT_BSTR:
            out += QUIL::Platform::NarrowToUtf8(std::wstring_view(cell.bstrVal, SysStringLen(cell.bstrVal)));
            return;
        default:
            // The tool makes no other cells and the merge copies cells or makes dates, texts and blanks.
            throw std::logic_error("a cell of type " + std::to_string(cell.vt) + " cannot be written");
    }
}

std::string CellText(const VARIANT& cell, DatePrecision least) {
    std::string text;
    AppendCellText(text, cell, least);
    return text;
}

bool IsNumberCell(const VARIANT& cell) {
    return cell.vt == VT_R8 || cell.vt == VT_I4 || cell.vt == VT_I8 || cell.vt == VT_DECIMAL;
}

}  // namespace elmerge
