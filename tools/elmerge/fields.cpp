#include "fields.h"

#include <charconv>
#include <cmath>

namespace elmerge {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Reads text, which must be all ASCII digits, as a number.
bool ReadDigits(std::string_view text, int& value) {
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

// THH:MM or THH:MM:SS, as seconds into the day.
std::optional<int> ParseTimeOfDay(std::string_view text) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    const bool withSeconds = text.size() == 9;
    if ((text.size() != 6 && !withSeconds) || text[0] != 'T' || text[3] != ':' ||
        !ReadDigits(text.substr(1, 2), hours) || !ReadDigits(text.substr(4, 2), minutes) ||
        (withSeconds && (text[6] != ':' || !ReadDigits(text.substr(7, 2), seconds)))) {
        return std::nullopt;
    }
    if (hours > 23 || minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    return (hours * 60 + minutes) * 60 + seconds;
}

}  // namespace

std::optional<double> ParseIsoDate(std::string_view text) {
    int y = 0;
    int m = 0;
    int d = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ReadDigits(text.substr(0, 4), y) ||
        !ReadDigits(text.substr(5, 2), m) || !ReadDigits(text.substr(8, 2), d)) {
        return std::nullopt;
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    int seconds = 0;
    if (text.size() > 10) {
        const std::optional<int> time = ParseTimeOfDay(text.substr(10));
        if (!time) {
            return std::nullopt;
        }
        seconds = *time;
    }
    const auto dayCount = static_cast<double>((sys_days{date} - kDayZero).count());
    return dayCount + static_cast<double>(seconds) / kSecondsPerDay;
}

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double ReadDate(const CCsvReader& reader, const CCsvField& field) {
    const std::optional<double> date = ParseIsoDate(field.text);
    if (!date) {
        throw CInputError(reader.Where(field.line, field.column), "a date YYYY-MM-DD[THH:MM[:SS]]",
                          Quoted(field.text));
    }
    return *date;
}

}  // namespace elmerge
