// elementmerge_workload: writes the benchmarks' workload as CSV files, one per series, so that other tools
// merge exactly the data the library merges.
//
//   elementmerge_workload DIR 10x1e6x1   # DIR/series01.csv ... DIR/series10.csv
//
// The rows are made and written one at a time, so that files larger than memory can be written. Each
// file has a header line "date,s01_v1,..." and one line per row, oldest first: the date and minute
// as YYYY-MM-DDTHH:MM, then the values in the shortest form that reads back to the same double.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "workload.h"

namespace {

constexpr int kUnixEpochDay = 25569;  // 1970-01-01 as a day count from 1899-12-30

// YYYY-MM-DDTHH:MM of a day count stamped to the minute (days from civil dates in the proleptic Gregorian
// calendar, by 400-year eras).
void FormatDate(double day, char (&out)[48]) {
    const long minutes = std::lround(day * 1440.0);
    const long minuteOfDay = minutes % 1440;
    const long z = minutes / 1440 - kUnixEpochDay + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long dayOfEra = z - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
    const long dayOfMonth = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const long month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::snprintf(out, sizeof(out), "%04d-%02d-%02dT%02d:%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(dayOfMonth), static_cast<int>(minuteOfDay / 60),
                  static_cast<int>(minuteOfDay % 60));
}

bool WriteSeries(const bench::Shape& shape, int index, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    char name[16];
    std::snprintf(name, sizeof(name), "s%02d", index + 1);
    std::fputs("date", file);
    for (int c = 1; c <= shape.columns; ++c) {
        std::fprintf(file, ",%s_v%d", name, c);
    }
    std::fputc('\n', file);
    std::string line;
    bench::ForEachRow(shape, index, [&](const QUIL::Row& row) {
        char text[48];
        FormatDate(row->front().date, text);
        line.assign(text);
        for (std::size_t c = 1; c < row->size(); ++c) {
            const auto result = std::to_chars(text, text + sizeof(text), (*row)[c].dblVal);
            line.push_back(',');
            line.append(text, result.ptr);
        }
        line.push_back('\n');
        std::fputs(line.c_str(), file);
    });
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto usage = [&] {
        std::fprintf(stderr, "usage: %s DIR KxNxC   (for example: %s /tmp/workload 10x1e6x1)\n", argv[0],
                     argv[0]);
        return 2;
    };
    if (argc != 3) {
        return usage();
    }
    const auto parsed = bench::ParseShape(argv[2]);
    if (!parsed) {
        return usage();
    }
    const bench::Shape shape = *parsed;
    for (int k = 0; k < shape.series; ++k) {
        char file[32];
        std::snprintf(file, sizeof(file), "/series%02d.csv", k + 1);
        const std::string path = argv[1] + std::string(file);
        if (!WriteSeries(shape, k, path)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
