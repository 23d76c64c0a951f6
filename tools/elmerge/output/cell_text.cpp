#include "output/cell_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "output/cell_layout.h"
#include "utf8/utf8.h"

namespace elmerge {
namespace {

constexpr long long kMicrosecondsPerDay = 1000000LL * kSecondsPerDay;

// The digits 00 to 99, two by two.
constexpr char kTwoDigits[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Writes value, below 100, as two digits.
char* WriteTwoDigits(char* out, unsigned value) {
    std::memcpy(out, kTwoDigits + std::size_t{2} * value, 2);
    return out + 2;
}

// The nearest whole number to value, halves away from zero, as std::llround gives it but inline: the
// truncated value and the rest are exact for magnitudes below 2^52.
long long RoundToNearest(double value) {
    auto whole = static_cast<long long>(value);
    const double rest = value - static_cast<double>(whole);
    whole += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
    return whole;
}

// Numbers from 10^-5 up to 10^16 are written without an exponent.
constexpr double kPlainFrom = 1e-5;
constexpr double kPlainBelow = 1e16;

// Writes value into buffer when it is a whole number of hundredths below 10^13 in magnitude (prices, for
// the most part) and returns the end; null otherwise. Such a value has at most 15 significant digits, so
// its hundredths, trailing zeros left out, are the shortest text that reads back to it. whole tells
// whether the text is a whole number.
char* AppendHundredths(char* buffer, double value, bool& whole) {
    constexpr double kLargest = 1e15;  // hundredths
    const double hundredths = value * 100;
    if (!(std::fabs(hundredths) < kLargest)) {
        return nullptr;
    }
    const long long count = RoundToNearest(hundredths);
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
    whole = cents == 0;
    if (cents != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) {
            *out++ = static_cast<char>('0' + cents % 10);
        }
    }
    return out;
}

// The shortest text that reads back to value (see AppendShortestNumber), written into buffer; whole tells
// whether it is a whole number, without a point or an exponent.
char* WriteShortestNumber(char* buffer, double value, bool& whole) {
    constexpr std::size_t kSize = kPlainCellChars - 2;  // room for WriteNumber's ".0"
    const double magnitude = std::fabs(value);
    if (magnitude >= kPlainFrom && magnitude < kPlainBelow) {
        if (char* end = AppendHundredths(buffer, value, whole)) {
            return end;
        }
        char* end = std::to_chars(buffer, buffer + kSize, value, std::chars_format::fixed).ptr;
        whole = std::find(buffer, end, '.') == end;
        return end;
    }
    whole = value == 0;  // "0" or "-0"; otherwise an exponent, "inf" or "nan"
    if (value == 0) {
        return std::to_chars(buffer, buffer + kSize, value).ptr;
    }
    return std::to_chars(buffer, buffer + kSize, value, std::chars_format::scientific).ptr;
}

char* WriteShortestNumber(char* buffer, double value) {
    bool whole = false;
    return WriteShortestNumber(buffer, value, whole);
}

// A day count as its whole day and the microseconds into it, rounded to the nearest microsecond.
struct CSplitDay {
    long long whole = 0;
    long long microseconds = 0;
    bool closeToDayZero = false;  // within 10^7 days of day zero, so possibly a date of years 0 to 9999
};

CSplitDay SplitDay(double dayCount) {
    constexpr double kFarOut = 1e7;  // well past year 9999 either way, and within an int
    CSplitDay split;
    if (!(std::fabs(dayCount) < kFarOut)) {
        return split;
    }
    split.closeToDayZero = true;
    split.whole = static_cast<long long>(dayCount);
    split.whole -= static_cast<double>(split.whole) > dayCount ? 1 : 0;  // the floor, before day zero too
    split.microseconds = RoundToNearest((dayCount - static_cast<double>(split.whole)) *
                                        static_cast<double>(kMicrosecondsPerDay));
    if (split.microseconds == kMicrosecondsPerDay) {
        split.whole += 1;
        split.microseconds = 0;
    }
    return split;
}

DatePrecision PrecisionOfMicroseconds(long long microseconds) {
    return microseconds == 0              ? DatePrecision::Day
           : microseconds % 60000000 == 0 ? DatePrecision::Minutes
           : microseconds % 1000000 == 0  ? DatePrecision::Seconds
           : microseconds % 1000 == 0     ? DatePrecision::Milliseconds
                                          : DatePrecision::Microseconds;
}

// Writes the date YYYY-MM-DD and the time to the precision into buffer and returns the end.
char* WriteIsoDate(char* out, const CCivilDay& civil, long long microseconds, DatePrecision precision) {
    const auto year = static_cast<unsigned>(civil.year);
    out = WriteTwoDigits(WriteTwoDigits(out, year / 100), year % 100);
    *out++ = '-';
    out = WriteTwoDigits(out, civil.month);
    *out++ = '-';
    out = WriteTwoDigits(out, civil.day);
    if (precision == DatePrecision::Day) {
        return out;
    }
    const auto seconds = static_cast<unsigned>(microseconds / 1000000);
    *out++ = 'T';
    out = WriteTwoDigits(out, seconds / 3600);
    *out++ = ':';
    out = WriteTwoDigits(out, seconds / 60 % 60);
    if (precision >= DatePrecision::Seconds) {
        *out++ = ':';
        out = WriteTwoDigits(out, seconds % 60);
    }
    const auto fraction = static_cast<unsigned>(microseconds % 1000000);
    if (precision == DatePrecision::Microseconds) {
        *out++ = '.';
        out = WriteTwoDigits(WriteTwoDigits(WriteTwoDigits(out, fraction / 10000), fraction / 100 % 100),
                             fraction % 100);
    } else if (precision == DatePrecision::Milliseconds) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + fraction / 100000);
        out = WriteTwoDigits(out, fraction / 1000 % 100);
    }
    return out;
}

// A decimal cell's number: its digits, with as many after the point as its scale says.
char* WriteDecimal(char* out, const VARIANT& cell) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&cell);
    std::uint32_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, bytes + kDecimalHigh, sizeof high);
    std::memcpy(&low, bytes + kDecimalLow, sizeof low);
    DecimalMagnitude magnitude = (static_cast<DecimalMagnitude>(high) << 64) | low;
    char digits[kPlainCellChars];  // least significant first
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t scale = std::min<std::size_t>(bytes[kDecimalScale], kDecimalDigits);
    while (count <= scale) {
        digits[count++] = '0';
    }
    if ((bytes[kDecimalSign] & kDecimalNegative) != 0) {
        *out++ = '-';
    }
    for (std::size_t i = count; i-- > 0;) {
        *out++ = digits[i];
        if (i == scale && scale != 0) {
            *out++ = '.';
        }
    }
    return out;
}

char* WriteIsoDateOf(char* out, double dayCount, DatePrecision least) {
    const CSplitDay split = SplitDay(dayCount);
    const CCivilDay civil = CivilDayOf(split.whole);
    if (!split.closeToDayZero || civil.year < 0 || civil.year > 9999) {
        return WriteShortestNumber(out, dayCount);  // a day count, not a number read from a field
    }
    const DatePrecision precision = std::max(least, PrecisionOfMicroseconds(split.microseconds));
    return WriteIsoDate(out, civil, split.microseconds, precision);
}

char* WriteNumber(char* out, double value) {
    bool whole = false;
    char* end = WriteShortestNumber(out, value, whole);
    // A whole double ("2.", "2.0", "1e5" as read) keeps a decimal point, so that it reads back as the
    // double it is and not as a whole number; a negative zero reads back as a double already.
    if (whole && !(value == 0 && std::signbit(value))) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

}  // namespace

DatePrecision PrecisionOf(double dayCount) {
    return PrecisionOfMicroseconds(SplitDay(dayCount).microseconds);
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
    char buffer[kPlainCellChars];
    out.append(buffer, WriteIsoDateOf(buffer, dayCount, least));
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
    char buffer[kPlainCellChars];
    out.append(buffer, WriteNumber(buffer, value));
}

void AppendShortestNumber(std::string& out, double value) {
    char buffer[kPlainCellChars];
    out.append(buffer, WriteShortestNumber(buffer, value));
}

void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[kPlainCellChars];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

char* WritePlainCell(char* out, const VARIANT& cell, DatePrecision least) {
    switch (cell.vt) {
        case VT_R8:
            return WriteNumber(out, cell.dblVal);
        case VT_DATE:
            return WriteIsoDateOf(out, cell.date, least);
        case VT_I4:
            return std::to_chars(out, out + kPlainCellChars, cell.lVal).ptr;
        case VT_I8:
            return std::to_chars(out, out + kPlainCellChars, cell.llVal).ptr;
        case VT_DECIMAL:
            return WriteDecimal(out, cell);
        default:
            return out;  // a blank
    }
}

void AppendCellText(std::string& out, const VARIANT& cell, DatePrecision least) {
    if (IsPlainCell(cell)) {
        char buffer[kPlainCellChars];
        out.append(buffer, WritePlainCell(buffer, cell, least));
        return;
    }
    if (cell.vt != VT_BSTR) {
        // The tool makes no other cells and the merge copies cells or makes dates, texts and blanks.
        throw std::logic_error("a cell of type " + std::to_string(cell.vt) + " cannot be written");
    }
    out += QUIL::Platform::NarrowToUtf8(std::wstring_view(cell.bstrVal, SysStringLen(cell.bstrVal)));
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
