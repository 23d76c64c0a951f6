// The windowed merge against the whole merge: for random files and options, the same bytes, with windows
// of 1, 2, 7 and more rows.
#include "merge/windowed_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_file.h"
#include "merge/merge_job.h"
#include "options.h"
#include "output/csv_writer.h"

namespace elmerge {
namespace {

namespace fs = std::filesystem;

class CWindowedMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_directory =
            fs::temp_directory_path() /
            ("elmerge-windowed-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(std::random_device{}()));
        fs::create_directories(m_directory);
    }
    void TearDown() override {
        ::unsetenv("ELMERGE_WINDOW_ROWS");
        fs::remove_all(m_directory);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_directory / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path m_directory;
};

// The ISO date of a day counted from 2023-01-01.
std::string DayText(int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2023;
    int month = 0;
    for (;;) {
        const bool leap = year % 4 == 0;
        const int days = kMonthDays[month] + (month == 1 && leap ? 1 : 0);
        if (day < days) {
            break;
        }
        day -= days;
        if (++month == 12) {
            month = 0;
            ++year;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, day + 1);
    return text;
}

// A series of days: runs of consecutive days and jumps, some only in a short stretch of the dates (no
// point in most windows), values that are numbers, empty cells or texts (some quoted, over two lines,
// where a part of a file read on its own may start).
std::string RandomSeries(std::mt19937& random, int index, int headerRows, int width) {
    std::ostringstream text;
    for (int h = 0; h < headerRows; ++h) {
        text << "date";
        for (int c = 1; c < width; ++c) {
            text << ",s" << index << "_" << h << "_" << c;
        }
        text << '\n';
    }
    const int rows = 1 + static_cast<int>(random() % 30);
    int day = static_cast<int>(random() % (random() % 2 == 0 ? 5 : 60));
    for (int r = 0; r < rows; ++r) {
        day += random() % 4 == 0 ? 1 + static_cast<int>(random() % 9) : 1;
        text << DayText(day);
        for (int c = 1; c < width; ++c) {
            switch (random() % 6) {
                case 0:
                    text << ',';
                    break;
                case 1:
                    text << (random() % 2 == 0 ? ",n/a" : ",\"a, \"\"quoted\"\"\nnote\"");
                    break;
                default:
                    text << ',' << static_cast<double>(random() % 2000) / 8.0;
            }
        }
        text << '\n';
    }
    return text.str();
}

std::vector<std::string> RandomOptions(std::mt19937& random, int series, int headerRows,
                                       const std::string& holidays) {
    const char* rules[] = {"blank", "zero", "na", "nodata", "common", "previous", "next"};
    std::vector<std::string> args = {"elmerge", "--quiet", "--header-rows", std::to_string(headerRows)};
    args.emplace_back("--fill");
    args.emplace_back(rules[random() % 7]);
    if (random() % 2 == 0) {
        args.insert(args.end(), {"--order", "newest-first"});
    }
    if (random() % 3 == 0) {
        args.insert(args.end(), {"--limit", std::to_string(1 + random() % 20), "--keep",
                                 random() % 2 == 0 ? "oldest" : "newest"});
    }
    if (random() % 3 == 0) {
        const std::string ages[] = {"3d", "1d", "36h", "2b", "5b"};
        const std::string& age = ages[random() % 5];
        args.insert(args.end(), {"--max-age", age});
        if (random() % 2 == 0) {
            args.insert(args.end(), {"--beyond-max-age", random() % 2 == 0 ? "na" : "zero"});
        }
        if (age.back() == 'b' && random() % 2 == 0) {
            args.emplace_back("--skip-weekends");
        }
        if (age.back() == 'b' && random() % 2 == 0) {
            args.insert(args.end(), {"--holidays", holidays});
        }
    }
    for (int s = 1; s <= series; ++s) {
        if (random() % 4 == 0) {
            const char* own[] = {"blank", "previous", "next", "na"};
            args.emplace_back("--fill");
            args.emplace_back(std::to_string(s) + "=" + own[random() % 4]);
        }
    }
    if (headerRows > 0 && random() % 4 == 0) {
        args.emplace_back("--blank-date-title");
    }
    if (random() % 4 == 0) {
        args.insert(args.end(), {"--output-delimiter", "tab"});
    }
    return args;
}

// Nothing when the tool refuses the combination (a --max-age that no rule uses, say).
std::optional<COptions> Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    COptions options;
    std::ostringstream out;
    std::ostringstream err;
    if (ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err)) {
        return std::nullopt;
    }
    return options;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += arg + ' ';
    }
    return text;
}

// Under ThreadSanitizer, whose threads cost many times as much, fewer combinations: enough to run every
// step of the windows on threads.
#if defined(__SANITIZE_THREAD__)
constexpr int kCombinations = 20;
#else
constexpr int kCombinations = 200;
#endif

TEST_F(CWindowedMergeTest, WritesTheWholeMergesBytes) {
    std::mt19937 random(20261225);
    const std::string holidays = Write("holidays.csv", "2023-01-06\n2023-01-16\n2023-02-01\n");
    int merged = 0;
    for (int round = 0; merged < kCombinations; ++round) {
        ASSERT_LT(round, 2000) << "the tool refuses most of the combinations made";
        const int series = 1 + static_cast<int>(random() % 4);
        const int headerRows = static_cast<int>(random() % 3);
        std::vector<std::string> args = RandomOptions(random, series, headerRows, holidays);
        for (int s = 0; s < series; ++s) {
            std::string text = RandomSeries(random, s, headerRows, 2 + static_cast<int>(random() % 2));
            if (random() % 4 == 0) {  // a file of its own dialect, told from its first lines
                std::replace(text.begin(), text.end(), ',', ';');
            }
            args.emplace_back(Write("s" + std::to_string(s) + ".csv", text));
        }
        const std::optional<COptions> parsed = Parse(args);
        if (!parsed) {
            continue;
        }
        ++merged;
        const COptions& options = *parsed;
        ASSERT_TRUE(CanMergeInWindows(options)) << Joined(args);
        CCsvWriting how;
        how.delimiter = options.outputDelimiter;
        CStringOutput whole;
        WriteCsv(RunMerge(options, ReadWholeFile), whole, how);
        for (const char* rows : {"1", "2", "7", "16384"}) {
            ::setenv("ELMERGE_WINDOW_ROWS", rows, 1);
            CStringOutput windowed;
            ASSERT_TRUE(WriteWindowedMerge(options, windowed)) << Joined(args);
            ASSERT_EQ(windowed.Text(), whole.Text()) << "windows of " << rows << " rows: " << Joined(args);
        }
    }
}

}  // namespace
}  // namespace elmerge
