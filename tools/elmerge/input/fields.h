// Reading dates and numbers from the text of CSV fields.
//
//   const CDateFormat iso;                                      // YYYY-MM-DD[ HH:MM[:SS[.ffffff]]]
//   std::optional<double> day = iso.Parse("2024-03-01");        // 45352: days since 1899-12-30
//   const CDateFormat dayFirst = CDateFormat::FromPattern("%d/%m/%Y %H:%M");
//   std::optional<std::int64_t> count = ParseInteger("12000");  // whole numbers kept exactly
//   std::optional<double> price = ParseNumber("101.25");
//   double when = ReadDate(reader, record.fields[0], iso);      // CInputError when it is not a date
//
// Dates are day counts with the time of day as the fraction, so that later dates are greater numbers.
#ifndef ELMERGE_FIELDS_H
#define ELMERGE_FIELDS_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/csv_reader.h"
#include "output/cell_layout.h"

namespace elmerge {

// How the dates of the input are written. By default YYYY-MM-DD, optionally followed by T or a space
// and HH:MM, HH:MM:SS or HH:MM:SS.ffffff (one to six digits of a second), then optionally Z, +HH:MM or
// -HH:MM. A pattern instead reads %Y (four digits), %y (two digits: 69-99 in the 1900s, 00-68 in the
// 2000s), %m, %d, %H, %I (1 to 12, with %p), %M, %S (one or two digits), %b or %B (an English month name
// or its first three letters, any case), %p (AM or PM, any case), %f (one to six digits of a second),
// %z (Z, +HH, +HHMM or +HH:MM, or with a minus), %% (a percent sign) and any other character as itself;
// it needs a year, a month and a day. A time with an offset from UTC is read as the UTC time it stands
// for; a time without one, as it is written.
class CDateFormat {
public:
    CDateFormat() = default;
    // Throws std::invalid_argument saying what is wrong with the pattern.
    static CDateFormat FromPattern(std::string_view pattern);

    // The day count, or nullopt when text is not a date in this format (a day that does not exist, a
    // year before 100 (the cells' dates run from 0100-01-01), an hour past 23, a minute or second past 59
    // included).
    std::optional<double> Parse(std::string_view text) const {
        double dayCount = 0;
        return Read(text, dayCount) ? std::optional<double>(dayCount) : std::nullopt;
    }
    // The same as a flag and the day count: what reads dates by the million keeps them in registers.
    bool Read(std::string_view text, double& dayCount) const;
    // What a field must look like, for messages: "a date YYYY-MM-DD[ HH:MM[:SS[.ffffff]]][Z|+HH:MM]".
    std::string Expected() const;

private:
    struct CPart {
        char directive;  // a letter after %; 0 for a literal character
        char literal;
    };
    bool ParsePattern(std::string_view text, double& dayCount) const;

    std::vector<CPart> m_parts;  // empty: the default format
    std::string m_pattern;
};

// A whole number written as an optional minus sign and digits that fits in 64 bits; nullopt otherwise,
// and for a negative zero, which is left to ParseNumber so that it keeps its sign.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// A finite decimal number ("-1.5", "2e3"); nullopt for anything else: infinities, NaN and numbers too
// small or too large for a double included.
std::optional<double> ParseNumber(std::string_view text);

// The date in field, as a day count; CInputError naming the expected form when it is not one.
double ReadDate(const CCsvReader& reader, const CCsvField& field, const CDateFormat& format);

}  // namespace elmerge

#endif  // ELMERGE_FIELDS_H
