/*
 * Turns the text of the fill options into values: a choice is split into series and rule, an age
 * becomes a limit, and a series name becomes an index into the inputs. Ages take two steps:
 * CheckMaxAge returns a complaint or "", and ParseMaxAge relies on that check having passed.
 */
#include "fill_options.h"

#include <charconv>
#include <cmath>

#include "input/series_file.h"

namespace elmerge {
namespace {

// The days in one unit of each suffix.
std::optional<double> DaysPerUnit(char unit) {
    switch (unit) {
        case 'd':
        case 'b':
            return 1.0;
        case 'h':
            return 1.0 / 24;
        case 'm':
            return 1.0 / (24 * 60);
        default:
            return std::nullopt;
    }
}

std::optional<double> ParseNumber(const std::string& text) {
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // The whole text must be used up, so "3x" is refused. from_chars also reads "inf" and "nan",
    // which the finiteness test turns away.
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(number) || number < 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

CFillChoice SplitFillChoice(const std::string& text) {
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos) {
        return {"", text};
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::string CheckMaxAge(const std::string& text) {
    const char unit = text.empty() ? '\0' : text.back();
    const std::optional<double> number = ParseNumber(text.substr(0, text.empty() ? 0 : text.size() - 1));
    if (!DaysPerUnit(unit) || !number) {
        return "expected a number of days (3d), hours (12h), minutes (90m) or business days (2b), found '" +
               text + "'";
    }
    // The number is known to be present here. "2.5b" is refused, while "2.5d" is fine.
    if (unit == 'b' && (*number != std::floor(*number) || *number > 1e6)) {
        return "business days are counted whole, found '" + text + "'";
    }
    return "";
}

CMaxAge ParseMaxAge(const std::string& text) {
    // back() needs a text that is not empty, which CheckMaxAge has made sure of.
    const char unit = text.back();
    CMaxAge age;
    age.businessDays = unit == 'b';
    // "12h" gives 12 / 24 = 0.5; "2b" stays 2, as a business day counts as one unit.
    age.limit = ParseNumber(text.substr(0, text.size() - 1)).value_or(0) * DaysPerUnit(unit).value_or(0);
    return age;
}

int FindSeries(const std::string& name, const std::vector<CInput>& inputs) {
    std::vector<int> series;
    for (std::size_t id = 0; id < inputs.size(); ++id) {
        if (!inputs[id].isErrorData) {
            if (inputs[id].path == name) {
                return static_cast<int>(id);
            }
            // Error data takes an id but no position: with series, error data, series, position 2
            // is id 2. A path that matches wins over a position, so a file named "2" is found by
            // its name.
            series.push_back(static_cast<int>(id));
        }
    }
    std::size_t position = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, position);
    if (error == std::errc() && stop == end && position >= 1 && position <= series.size()) {
        return series[position - 1];
    }
    throw std::invalid_argument("--fill: '" + name + "' is neither a series FILE nor a position from 1 to " +
                                std::to_string(series.size()));
}

}  // namespace elmerge
