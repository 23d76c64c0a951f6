/*
 * Builds every series from random generators seeded by the series index alone, so with the same
 * columns a shorter series is a prefix of a longer one. ForEachRow is where series rows are made;
 * MakeSeries collects what it hands over into tables, and SharedSeries keeps the latest set in
 * function statics. ParseShape and Describe translate between a Shape and its text.
 */
#include "workload.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace bench {
namespace {

constexpr int kMissingPercent = 5;
constexpr double kStartPrice = 100.0;

// One price path per value column: a random walk pulled back towards its start, so that it stays a
// plausible quote over 10^6 steps, rounded to cents.
class PricePaths {
public:
    PricePaths(int columns, std::uint64_t seed) : m_random(seed), m_prices(columns, kStartPrice) {}

    void Step() {
        for (double& price : m_prices) {
            // Closes 1% of the gap to the start, then adds noise in [-1, 1): from 110 the pull is
            // -0.1. The pull caps the drift at 100 either way.
            price += 0.01 * (kStartPrice - price) + 2.0 * (m_random.Uniform() - 0.5);
        }
    }
    double Quote(int column) const { return std::round(m_prices[column] * 100.0) / 100.0; }

private:
    Random m_random;
    std::vector<double> m_prices;
};

QUIL::RowTable MakeOneSeries(const Shape& shape, int index) {
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    ForEachRow(shape, index, [&table](QUIL::Row row) { table->push_back(std::move(row)); });
    return table;
}

std::string PowerOfTen(int value) {
    int exponent = 0;
    int rest = value;
    // 1000000 divides down to 1 in six steps and gives "1e6"; 2000 stops at 2 and 100 has too few
    // zeros, so both are written out. Testing rest >= 10 also ends the loop for 0.
    while (rest >= 10 && rest % 10 == 0) {
        rest /= 10;
        ++exponent;
    }
    if (rest != 1 || exponent < 3) {
        return std::to_string(value);
    }
    return "1e" + std::to_string(exponent);
}

}  // namespace

std::string Describe(const Shape& shape) {
    return std::to_string(shape.series) + "x" + PowerOfTen(shape.rows) + "x" + std::to_string(shape.columns);
}

std::optional<Shape> ParseShape(const char* text) {
    char* end = nullptr;
    const long series = std::strtol(text, &end, 10);
    // Read as a double so that "1e6" is accepted; a missing 'x' leaves 0, which the range check
    // rejects.
    const double rows = *end == 'x' ? std::strtod(end + 1, &end) : 0;
    const long columns = *end == 'x' ? std::strtol(end + 1, &end, 10) : 0;
    if (*end != '\0' || series < 1 || series > 99 || rows < 1 || rows > 1e8 || columns < 1 || columns > 100) {
        return std::nullopt;
    }
    return Shape{static_cast<int>(series), static_cast<int>(rows), static_cast<int>(columns)};
}

std::size_t InputBytes(const Shape& shape) {
    // Per row: its table slot, the shared row object and the cell buffer with the allocator's headers.
    const std::size_t perRow =
        sizeof(QUIL::Row) + 48 + (static_cast<std::size_t>(shape.columns) + 1) * 16 + 16;
    return perRow * static_cast<std::size_t>(shape.rows) * static_cast<std::size_t>(shape.series);
}

void ForEachRow(const Shape& shape, int index, const std::function<void(QUIL::Row)>& take) {
    // Dates and prices draw from separate generators, so the column count doesn't change which
    // minutes are missing.
    Random days(0x5EEDull + static_cast<std::uint64_t>(index));
    PricePaths prices(shape.columns, 0xC0FFEEull * (static_cast<std::uint64_t>(index) + 1));
    long minute = 3L * index;  // each series starts on its own minute
    for (int r = 0; r < shape.rows; ++r) {
        auto row = std::make_shared<std::vector<QUIL::Variant>>();
        row->reserve(static_cast<std::size_t>(shape.columns) + 1);
        row->emplace_back(MinuteStamp(minute), VT_DATE);
        for (int c = 0; c < shape.columns; ++c) {
            row->emplace_back(prices.Quote(c));
        }
        take(std::move(row));
        prices.Step();
        // Advances at least once, so dates strictly increase. Draws of 3 and then 40 move two
        // minutes on, leaving one missing.
        do {
            ++minute;
        } while (static_cast<int>(days.Next() % 100) < kMissingPercent);
    }
}

std::vector<QUIL::RowTable> MakeSeries(const Shape& shape) {
    std::vector<QUIL::RowTable> series;
    series.reserve(static_cast<std::size_t>(shape.series));
    for (int k = 0; k < shape.series; ++k) {
        series.push_back(MakeOneSeries(shape, k));
    }
    return series;
}

// Another shape refills the same static vector, so references from earlier calls then see the new
// tables.
std::vector<QUIL::RowTable>& SharedSeries(const Shape& shape) {
    static Shape kept{0, 0, 0};
    static std::vector<QUIL::RowTable> series;
    if (kept.series != shape.series || kept.rows != shape.rows || kept.columns != shape.columns) {
        series.clear();  // release the old tables before making the new ones
        series = MakeSeries(shape);
        kept = shape;
    }
    return series;
}

// MakePoint(day, 3, 5.0) holds the date, then 5, 6 and 7.
QUIL::Row MakePoint(double day, int columns, double value) {
    auto row = std::make_shared<std::vector<QUIL::Variant>>();
    row->reserve(static_cast<std::size_t>(columns) + 1);
    row->emplace_back(day, VT_DATE);
    for (int c = 0; c < columns; ++c) {
        row->emplace_back(value + c);
    }
    return row;
}

}  // namespace bench
