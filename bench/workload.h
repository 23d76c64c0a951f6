// The benchmarks' deterministic workload: K series of N rows stamped a minute apart, each row a VT_DATE
// in column 0 followed by C VT_R8 values. About 5% of the minutes are missing from each series, and each
// series starts on its own minute, so a merge by date meets every kind of point: present in all series,
// missing from some, before a series' first point.
//
//   const bench::Shape shape{10, 1000000, 1};
//   std::vector<QUIL::RowTable> series = bench::MakeSeries(shape);  // the same tables on every run
#ifndef ELEMENTMERGE_BENCH_WORKLOAD_H
#define ELEMENTMERGE_BENCH_WORKLOAD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <quil/table.h>

namespace bench {

struct Shape {
    int series;   // K
    int rows;     // N, per series
    int columns;  // C, value columns per row
};

// "10x1e6x1" for 10 series of 10^6 rows of 1 value column.
std::string Describe(const Shape& shape);

// "KxNxC" with N written out or as 1eE (10x1e6x1); nothing for any other text or an absurd size.
std::optional<Shape> ParseShape(const char* text);

// Bytes the registered series take (cells plus the row objects), for keeping runs within memory.
std::size_t InputBytes(const Shape& shape);

// The series, oldest point first, as a caller registers them.
std::vector<QUIL::RowTable> MakeSeries(const Shape& shape);

// The rows of series `index` of the shape (from 0), oldest first, handed over one at a time: the same
// rows as MakeSeries(shape)[index] holds, without keeping them.
void ForEachRow(const Shape& shape, int index, const std::function<void(QUIL::Row)>& take);

// The series of the shape last asked for, made once and kept until another shape is asked for, so that
// the benchmarks of one shape share them. A benchmark that changes them puts them back as they were.
std::vector<QUIL::RowTable>& SharedSeries(const Shape& shape);

// A live point: date and C values, as the provider sends it after the series.
QUIL::Row MakePoint(double day, int columns, double value);

// The day count of 2000-01-03, where the first series starts at midnight.
inline constexpr double kFirstDay = 36528.0;

// The VT_DATE of the minute counted from kFirstDay: the same minute gives the same double in every series.
inline double MinuteStamp(long minute) {
    return kFirstDay + static_cast<double>(minute) / 1440.0;
}

// A small, fast, deterministic generator (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

}  // namespace bench

#endif  // ELEMENTMERGE_BENCH_WORKLOAD_H
