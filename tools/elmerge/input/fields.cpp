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

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr long long kMicrosecondsPerDay = 86400LL * 1000000;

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

    // The time in UTC, as a day count.
    std::optional<double> DayCount() const {
        const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
        const bool twelveHours = pm >= 0;
        // Years before 100 are outside the cells' dates (0100-01-01 to 9999-12-31).
        if (!date.ok() || year < 100 || (twelveHours ? hours < 1 || hours > 12 : hours > 23) ||
            minutes > 59 || seconds > 59) {
            return std::nullopt;
        }
        const int hour = twelveHours ? hours % 12 + 12 * pm : hours;
        const long long days = (sys_days{date} - kDayZero).count();
        const long long intoDay =
            ((hour * 60LL + minutes - offsetMinutes) * 60 + seconds) * 1000000 + microseconds;
        if (intoDay == 0) {
            return static_cast<double>(days);
        }
        // An offset may move the time into the day before or after.
        const long long total = days * kMicrosecondsPerDay + intoDay;
        const long long wholeDays = FloorDivide(total, kMicrosecondsPerDay);
        const long long rest = total - wholeDays * kMicrosecondsPerDay;
        return static_cast<double>(wholeDays) +
               static_cast<double>(rest) / static_cast<double>(kMicrosecondsPerDay);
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

std::optional<double> ParseIsoDate(std::string_view text) {
    CDateParts parts;
    std::size_t pos = 0;
    if (!ReadFixedDigits(text, pos, 4, parts.year) || pos >= text.size() || text[pos++] != '-' ||
        !ReadFixedDigits(text, pos, 2, parts.month) || pos >= text.size() || text[pos++] != '-' ||
        !ReadFixedDigits(text, pos, 2, parts.day)) {
        return std::nullopt;
    }
    if (pos < text.size()) {
        if ((text[pos] != 'T' && text[pos] != ' ') || !ReadIsoTime(text, pos + 1, parts)) {
            return std::nullopt;
        }
    }
    return parts.DayCount();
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

std::optional<double> CDateFormat::Parse(std::string_view text) const {
    return m_parts.empty() ? ParseIsoDate(text) : ParsePattern(text);
}

std::optional<double> CDateFormat::ParsePattern(std::string_view text) const {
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
            return std::nullopt;
        }
    }
    return pos == text.size() ? parts.DayCount() : std::nullopt;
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
