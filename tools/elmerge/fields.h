// Reading dates and numbers from the text of CSV fields.
//
//   std::optional<double> day = ParseIsoDate("2024-03-01");   // 45352: days since 1899-12-30
//   std::optional<double> price = ParseNumber("101.25");
//   double when = ReadDate(reader, record.fields[0]);           // CInputError when it is not a date
//
// Dates are day counts with the time of day as the fraction, so that later dates are greater numbers.
#ifndef ELMERGE_FIELDS_H
#define ELMERGE_FIELDS_H

#include <chrono>
#include <optional>
#include <string_view>

#include "csv_reader.h"

namespace elmerge {

// Day 0 of the day counts.
inline constexpr std::chrono::sys_days kDayZero =
    std::chrono::year{1899} / std::chrono::month{12} / std::chrono::day{30};
inline constexpr int kSecondsPerDay = 86400;

// YYYY-MM-DD, optionally followed by THH:MM or THH:MM:SS; nullopt for anything else.
std::optional<double> ParseIsoDate(std::string_view text);
// A finite decimal number ("-1.5", "2e3"); nullopt for anything else, infinities and NaN included.
std::optional<double> ParseNumber(std::string_view text);

// The date in field, as a day count; CInputError naming the expected form when it is not one.
double ReadDate(const CCsvReader& reader, const CCsvField& field);

}  // namespace elmerge

#endif  // ELMERGE_FIELDS_H
