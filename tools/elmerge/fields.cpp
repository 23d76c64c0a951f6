/*
 * Reads the text of CSV fields as dates, whole numbers and other numbers, strictly: the whole text
 * must match or the result is empty. The date readers advance a position through small digit
 * readers and gather the pieces in CDateParts, whose DayCount checks them and makes one day count,
 * the time being its fraction. CDateFormat compiles a pattern once into parts and follows them for
 * each text; without a pattern it reads ISO dates. The parsers report failure as an empty
 * optional, and ReadDate turns that into an input error for the user.
 */
#include "fields.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "fast_float/fast_float.h"

namespace elmerge {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr double kMillisecondsPerDay = 86400000.0;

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

// One to three digits of a second, as milliseconds.
bool ReadMilliseconds(std::string_view text, std::size_t& pos, int& milliseconds) {
    const std::size_t start = pos;
    if (!ReadDigits(text, pos, 1, 3, milliseconds)) {
        return false;
    }
    // Scales by the digits written, leading zeros included: .5 is 500, .05 is 50 and .005 is 5
    // milliseconds.
    for (std::size_t digits = pos - start; digits < 3; ++digits) {
        milliseconds *= 10;
    }
    return true;
}

// The fields of a date as written, checked and turned into a day count.
struct CDateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;

    // Empty when the parts make no real date or time, such as 2023-02-29, 24:00 or a 60th second.
    // The digit readers give no negative values, so only upper limits are checked for the time.
    std::optional<double> DayCount() const {
        const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
        // Years before 100 are outside the cells' dates (0100-01-01 to 9999-12-31).
        if (!date.ok() || year < 100 || hours > 23 || minutes > 59 || seconds > 59) {
            return std::nullopt;
        }
        const auto days = static_cast<double>((sys_days{date} - kDayZero).count());
        const long long intoDay = ((hours * 60LL + minutes) * 60 + seconds) * 1000 + milliseconds;
        // The time is added to the day even before day zero, so the floor of the result is always
        // the date. 2024-03-01 12:00 is 45352 + 43200000 / 86400000 = 45352.5.
        return intoDay == 0 ? days : days + static_cast<double>(intoDay) / kMillisecondsPerDay;
    }
};

// HH:MM[:SS[.fff]] at text[pos], then an optional Z ending the text.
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
        // At most three digits are taken, so a fourth is left over and fails the check for the end
        // of the text.
        if (pos < text.size() && text[pos] == '.' && !ReadMilliseconds(text, ++pos, parts.milliseconds)) {
            return false;
        }
    }
    // The Z is accepted and dropped; it does not shift the time.
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    }
    return pos == text.size();
}

std::optional<double> ParseIsoDate(std::string_view text) {
    CDateParts parts;
    std::size_t pos = 0;
    // Each separator is read only after a check that the text goes on. The digit counts are fixed,
    // so 2024-3-1 is refused here, though a pattern with %m and %d takes it.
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

// Throws invalid_argument for a pattern that could not give a full date, so a finished format
// needs no such checks while parsing. An empty pattern is refused too, as %Y is missing; no parts
// at all therefore means that no pattern was set.
CDateFormat CDateFormat::FromPattern(std::string_view pattern) {
    CDateFormat format;
    format.m_pattern.assign(pattern);
    std::string seen;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            // A directive of 0 marks a character that must appear as it stands; %% becomes one as
            // well.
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
        if (std::string_view("YmdHMSf").find(directive) == std::string_view::npos) {
            throw std::invalid_argument(
                std::string("a date format knows %Y %m %d %H %M %S %f and %%, not %") + directive);
        }
        // A second %d, say, would silently overwrite the first value, so repeats are refused.
        if (seen.find(directive) != std::string::npos) {
            throw std::invalid_argument(std::string("a date format has %") + directive + " twice");
        }
        seen += directive;
        format.m_parts.push_back({directive, 0});
    }
    for (const char needed : {'Y', 'm', 'd'}) {
        if (seen.find(needed) == std::string::npos) {
            throw std::invalid_argument(std::string("a date format needs %Y, %m and %d; %") + needed +
                                        " is missing");
        }
    }
    return format;
}

std::optional<double> CDateFormat::Parse(std::string_view text) const {
    return m_parts.empty() ? ParseIsoDate(text) : ParsePattern(text);
}

// Follows the parts from left to right without backtracking. With %Y%m%d, 20240301 reads as 2024,
// 03, 01, but 2024311 gives month 31 and day 1 and is refused by DayCount.
std::optional<double> CDateFormat::ParsePattern(std::string_view text) const {
    CDateParts parts;
    std::size_t pos = 0;
    for (const CPart& part : m_parts) {
        bool read = true;
        switch (part.directive) {
            case 0:
                // The position moves even on a mismatch, which does no harm because the parse then
                // ends.
                read = pos < text.size() && text[pos++] == part.literal;
                break;
            case 'Y':
                read = ReadFixedDigits(text, pos, 4, parts.year);
                break;
            case 'm':
                read = ReadDigits(text, pos, 1, 2, parts.month);
                break;
            case 'd':
                read = ReadDigits(text, pos, 1, 2, parts.day);
                break;
            case 'H':
                read = ReadDigits(text, pos, 1, 2, parts.hours);
                break;
            case 'M':
                read = ReadDigits(text, pos, 1, 2, parts.minutes);
                break;
            case 'S':
                read = ReadDigits(text, pos, 1, 2, parts.seconds);
                break;
            case 'f':
                read = ReadMilliseconds(text, pos, parts.milliseconds);
                break;
            default:
                read = false;  // FromPattern makes no other directive
        }
        if (!read) {
            return std::nullopt;
        }
    }
    // Text left over after the last part is refused, so a date pattern does not accept a date with
    // a time behind it.
    return pos == text.size() ? parts.DayCount() : std::nullopt;
}

std::string CDateFormat::Expected() const {
    return m_parts.empty() ? "a date YYYY-MM-DD[ HH:MM[:SS[.fff]]]" : "a date " + m_pattern;
}

// Empty for a whole number beyond 64 bits, such as 9223372036854775808; ValueCell then tries it as
// a double.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    // The longest value without extra zeros, -9223372036854775808, has 20 characters. A lone minus
    // has no digits and is refused.
    if (text.size() == sign || text.size() > 20) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // An integer cannot hold the sign of -0, so that text is left to ParseNumber.
    if (error != std::errc() || stop != end || (value == 0 && sign == 1)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const fast_float::from_chars_result result = fast_float::from_chars(text.data(), end, value);
    // The number must take up the whole text, so 12abc is refused; the check for a finite value
    // turns away inf and nan, which the library can read.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    if (value == 0) {
        // A number too small for a double reads as zero: only digits that are all zeros may give zero.
        const std::size_t exponent = text.find_first_of("eE");
        // Looks only at the digits before the exponent: 1e-400 has a 1 there and is refused, while
        // 0e5 is a true zero and its 5 does not count.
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
