#include "input/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "fast_float/fast_float.h"
#include "input/date_words.h"

namespace elmerge {
namespace {

constexpr long long kMicrosecondsPerDay = 86400LL * 1000000;

constexpr double FractionOfDay(long long microseconds) {
    return static_cast<double>(microseconds) / static_cast<double>(kMicrosecondsPerDay);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly count digits at text[pos] into value and moves pos past them.
bool ReadFixedDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    if (pos + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!IsDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

// Reads from least to most digits at text[pos] (as many as there are, up to most) into value.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t least, std::size_t most, int& value) {
    std::size_t count = 0;
    while (count < most && pos + count < text.size() && IsDigit(text[pos + count])) {
        ++count;
    }
    return count >= least && ReadFixedDigits(text, pos, count, value);
}

// One to six digits of a second, as microseconds.
bool ReadFraction(std::string_view text, std::size_t& pos, int& microseconds) {
    const std::size_t start = pos;
    if (!ReadDigits(text, pos, 1, 6, microseconds)) {
        return false;
    }
    for (std::size_t digits = pos - start; digits < 6; ++digits) {
        microseconds *= 10;
    }
    return pos == text.size() || !IsDigit(text[pos]);  // more digits than a microsecond: not read
}

// Two digits of a year, as POSIX reads them: 69 to 99 in the 1900s, 00 to 68 in the 2000s.
bool ReadShortYear(std::string_view text, std::size_t& pos, int& year) {
    if (!ReadDigits(text, pos, 1, 2, year)) {
        return false;
    }
    year += year >= 69 ? 1900 : 2000;
    return true;
}

// Floor division, for day counts before day zero.
long long FloorDivide(long long value, long long by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

// The fields of a date as written, checked and turned into a day count.
struct CDateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int microseconds = 0;
    int offsetMinutes = 0;  // east of UTC: the time written is this much ahead of UTC
    int pm = -1;            // a 12-hour clock's AM (0) or PM (1); -1: a 24-hour clock

    // The time in UTC, as a day count; false when the parts make no valid time.
    bool DayCount(double& dayCount) const {
        const bool twelveHours = pm >= 0;
        // Years before 100 are outside the cells' dates (0100-01-01 to 9999-12-31).
        if (year < 100 || month < 1 || month > 12 || day < 1 ||
            static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month)) ||
            (twelveHours ? hours < 1 || hours > 12 : hours > 23) || minutes > 59 || seconds > 59) {
            return false;
        }
        const int hour = twelveHours ? hours % 12 + 12 * pm : hours;
        const long long days = DayCountOf({year, static_cast<unsigned>(month), static_cast<unsigned>(day)});
        const long long intoDay =
            ((hour * 60LL + minutes - offsetMinutes) * 60 + seconds) * 1000000 + microseconds;
        if (intoDay == 0) {
            dayCount = static_cast<double>(days);
            return true;
        }
        if (intoDay > 0 && intoDay < kMicrosecondsPerDay) {
            dayCount = static_cast<double>(days) + FractionOfDay(intoDay);
            return true;
        }
        // An offset may move the time into the day before or after.
        const long long total = days * kMicrosecondsPerDay + intoDay;
        const long long wholeDays = FloorDivide(total, kMicrosecondsPerDay);
        const long long rest = total - wholeDays * kMicrosecondsPerDay;
        dayCount = static_cast<double>(wholeDays) + FractionOfDay(rest);
        return true;
    }
};

// HH:MM[:SS[.ffffff]] at text[pos], then an optional Z, +HH:MM or -HH:MM ending the text.
bool ReadIsoTime(std::string_view text, std::size_t pos, CDateParts& parts) {
    if (!ReadFixedDigits(text, pos, 2, parts.hours) || pos >= text.size() || text[pos++] != ':' ||
        !ReadFixedDigits(text, pos, 2, parts.minutes)) {
        return false;
    }
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadFixedDigits(text, pos, 2, parts.seconds)) {
            return false;
        }
        if (pos < text.size() && text[pos] == '.' && !ReadFraction(text, ++pos, parts.microseconds)) {
            return false;
        }
    }
    return pos == text.size() ||
           (ReadUtcOffset(text, pos, OffsetForm::Colon, parts.offsetMinutes) && pos == text.size());
}

// Two digits at text, as a number; false when they are not digits.
bool ReadTwoDigits(const char* text, int& value) {
    const unsigned tens = static_cast<unsigned char>(text[0]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(text[1]) - unsigned{'0'};
    value = static_cast<int>(tens * 10 + ones);
    return tens < 10 && ones < 10;
}

// The layouts most files have, YYYY-MM-DD alone or with THH:MM or THH:MM:SS (a space for the T), read
// at fixed places; false for any other text, left to the reading of every layout.
bool ReadCommonIsoLayout(std::string_view text, CDateParts& parts) {
    const std::size_t size = text.size();
    const char* c = text.data();
    int century = 0;
    int year = 0;
    if ((size != 10 && size != 16 && size != 19) || !ReadTwoDigits(c, century) ||
        !ReadTwoDigits(c + 2, year) || c[4] != '-' || !ReadTwoDigits(c + 5, parts.month) || c[7] != '-' ||
        !ReadTwoDigits(c + 8, parts.day)) {
        return false;
    }
    parts.year = century * 100 + year;
    if (size == 10) {
        return true;
    }
    return (c[10] == 'T' || c[10] == ' ') && ReadTwoDigits(c + 11, parts.hours) && c[13] == ':' &&
           ReadTwoDigits(c + 14, parts.minutes) &&
           (size == 16 || (c[16] == ':' && ReadTwoDigits(c + 17, parts.seconds)));
}

bool ParseIsoDate(std::string_view text, double& dayCount) {
    CDateParts parts;
    if (ReadCommonIsoLayout(text, parts)) {
        return parts.DayCount(dayCount);
    }
    parts = CDateParts();
    std::size_t pos = 0;
    if (!ReadFixedDigits(text, pos, 4, parts.year) || pos >= text.size() || text[pos++] != '-' ||
        !ReadFixedDigits(text, pos, 2, parts.month) || pos >= text.size() || text[pos++] != '-' ||
        !ReadFixedDigits(text, pos, 2, parts.day)) {
        return false;
    }
    if (pos < text.size()) {
        if ((text[pos] != 'T' && text[pos] != ' ') || !ReadIsoTime(text, pos + 1, parts)) {
            return false;
        }
    }
    return parts.DayCount(dayCount);
}

}  // namespace

CDateFormat CDateFormat::FromPattern(std::string_view pattern) {
    CDateFormat format;
    format.m_pattern.assign(pattern);
    std::string seen;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            format.m_parts.push_back({0, pattern[i]});
            continue;
        }
        if (++i == pattern.size()) {
            throw std::invalid_argument("a date format ends with a lone %");
        }
        const char directive = pattern[i];
        if (directive == '%') {
            format.m_parts.push_back({0, '%'});
            continue;
        }
        if (std::string_view("YymbBdHIpMSfz").find(directive) == std::string_view::npos) {
            throw std::invalid_argument(
                std::string("a date format knows %Y %y %m %b %B %d %H %I %p %M %S %f %z and %%, not %") +
                directive);
        }
        // Directives that fill the same part of a date: the year, the month, the hour.
        const char part = directive == 'y'                       ? 'Y'
                          : directive == 'b' || directive == 'B' ? 'm'
                          : directive == 'I'                     ? 'H'
                                                                 : directive;
        if (seen.find(part) != std::string::npos) {
            throw std::invalid_argument(std::string("a date format reads the same part of a date twice (%") +
                                        directive + ")");
        }
        seen += part;
        format.m_parts.push_back({directive, 0});
    }
    for (const auto& [needed, names] : {std::pair{'Y', "%Y or %y"}, {'m', "%m, %b or %B"}, {'d', "%d"}}) {
        if (seen.find(needed) == std::string::npos) {
            throw std::invalid_argument(std::string("a date format needs a year, a month and a day; ") +
                                        names + " is missing");
        }
    }
    const auto has = [&format](char directive) {
        return std::any_of(format.m_parts.begin(), format.m_parts.end(),
                           [directive](const CPart& part) { return part.directive == directive; });
    };
    if (has('I') != has('p')) {
        throw std::invalid_argument("a date format's %I (a 12-hour clock) and %p (AM or PM) go together");
    }
    return format;
}

bool CDateFormat::Read(std::string_view text, double& dayCount) const {
    return m_parts.empty() ? ParseIsoDate(text, dayCount) : ParsePattern(text, dayCount);
}

bool CDateFormat::ParsePattern(std::string_view text, double& dayCount) const {
    CDateParts parts;
    std::size_t pos = 0;
    for (const CPart& part : m_parts) {
        bool read = true;
        switch (part.directive) {
            case 0:
                read = pos < text.size() && text[pos++] == part.literal;
                break;
            case 'Y':
                read = ReadFixedDigits(text, pos, 4, parts.year);
                break;
            case 'y':
                read = ReadShortYear(text, pos, parts.year);
                break;
            case 'm':
                read = ReadDigits(text, pos, 1, 2, parts.month);
                break;
            case 'b':
            case 'B':
                read = ReadMonthName(text, pos, parts.month);
                break;
            case 'd':
                read = ReadDigits(text, pos, 1, 2, parts.day);
                break;
            case 'H':
            case 'I':
                read = ReadDigits(text, pos, 1, 2, parts.hours);
                break;
            case 'p': {
                bool pm = false;
                read = ReadMeridiem(text, pos, pm);
                parts.pm = pm ? 1 : 0;
                break;
            }
            case 'z':
                read = ReadUtcOffset(text, pos, OffsetForm::Any, parts.offsetMinutes);
                break;
            case 'M':
                read = ReadDigits(text, pos, 1, 2, parts.minutes);
                break;
            case 'S':
                read = ReadDigits(text, pos, 1, 2, parts.seconds);
                break;
            case 'f':
                read = ReadFraction(text, pos, parts.microseconds);
                break;
            default:
                read = false;  // FromPattern makes no other directive
        }
        if (!read) {
            return false;
        }
    }
    return pos == text.size() && parts.DayCount(dayCount);
}

std::string CDateFormat::Expected() const {
    return m_parts.empty() ? "a date YYYY-MM-DD[ HH:MM[:SS[.ffffff]]][Z|+HH:MM]" : "a date " + m_pattern;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == sign || text.size() > 20) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || (value == 0 && sign == 1)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const fast_float::from_chars_result result = fast_float::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    if (value == 0) {
        // A number too small for a double reads as zero: only digits that are all zeros may give zero.
        const std::size_t exponent = text.find_first_of("eE");
        if (text.substr(0, exponent).find_first_of("123456789") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return value;
}

double ReadDate(const CCsvReader& reader, const CCsvField& field, const CDateFormat& format) {
    const std::optional<double> date = format.Parse(field.text);
    if (!date) {
        throw CInputError(reader.Where(field.offset), format.Expected(), Quoted(field.text));
    }
    return *date;
}

}  // namespace elmerge
