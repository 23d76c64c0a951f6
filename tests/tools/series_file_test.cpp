#include "input/series_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "output/cell_text.h"
#include "output/csv_writer.h"

namespace elmerge {
namespace {

// Rows enough that a file is read in two parts at least (a part takes at least a mebibyte).
constexpr std::size_t kRows = 70000;
constexpr std::size_t kWidth = 4;

// A field of any kind the reader tells apart: numbers, whole numbers, texts, quoted texts holding commas,
// quotes and line breaks (so that a part may be split inside quotes), empty fields.
std::string RandomField(std::mt19937& random) {
    switch (random() % 6) {
        case 0:
            return std::to_string(random() % 100000);
        case 1:
            return FormatNumber(static_cast<double>(random() % 100000) / 64);
        case 2:
            return "";
        case 3:
            return "\"a,\"\"b\"\"\nc" + std::to_string(random() % 10) + "\"";
        case 4:
            return "\"\n\n\"";
        default:
            return "n/a";
    }
}

// A series of kRows dated rows, oldest or newest first, with LF or CRLF lines.
std::vector<std::string> RandomSeriesLines(std::mt19937& random, bool newestFirst) {
    const char* lineEnd = random() % 2 == 0 ? "\n" : "\r\n";
    std::vector<std::string> lines;
    double day = 30000;
    for (std::size_t r = 0; r < kRows; ++r) {
        day += static_cast<double>(1 + random() % 3) / 4;
        std::string line = FormatIsoDate(day);
        for (std::size_t f = 1; f < kWidth; ++f) {
            line += "," + RandomField(random);
        }
        lines.push_back(line + lineEnd);
    }
    if (newestFirst) {
        std::reverse(lines.begin(), lines.end());
    }
    lines.insert(lines.begin(), std::string("Date") + std::string(kWidth - 1, ',') + lineEnd);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

// The table read with the threads as CSV, or the message of the error the reading raised.
std::string ReadWith(const std::string& text, unsigned threads) {
    CCsvReader reader(text, "large.csv");
    CSeriesLayout layout;
    layout.threads = threads;
    try {
        return WriteCsv(ReadSeries(reader, layout).table);
    } catch (const CInputError& error) {
        return std::string("error: ") + error.what();
    }
}

// Reading a large file in parts on threads gives what reading it in one pass gives: the same table, or
// the same first error in the file's order, wherever in the file the error is.
TEST(SeriesFileTest, PartsReadOnThreadsEqualOnePass) {
    std::mt19937 random(20240101);
    for (int scenario = 0; scenario < 3; ++scenario) {
        SCOPED_TRACE(scenario);
        const bool newestFirst = scenario % 2 == 1;
        const std::vector<std::string> lines = RandomSeriesLines(random, newestFirst);
        const std::string text = Joined(lines);
        ASSERT_GT(text.size(), std::size_t{2} << 20);
        const std::string whole = ReadWith(text, 1);
        ASSERT_EQ(whole.rfind("error", 0), std::string::npos) << whole.substr(0, 200);
        EXPECT_EQ(ReadWith(text, 4), whole);
    }
}

TEST(SeriesFileTest, ErrorInALatePartIsReportedAsInOnePass) {
    std::mt19937 random(7);
    const std::vector<std::string> lines = RandomSeriesLines(random, false);
    const struct {
        const char* name;
        std::size_t at;    // the line replaced, from the header's 0
        std::string line;  // what it becomes
    } kFaults[] = {
        {"a bad date", kRows - 10, "2024-13-01" + std::string(lines[1].size() - 11, ',') + "\n"},
        {"a row too wide", kRows - 100,
         lines[kRows - 100].substr(0, lines[kRows - 100].find_first_of("\r\n")) + ",extra\n"},
        {"a date out of order", kRows / 4 * 3, lines[kRows / 4 * 3 - 2]},
        {"a repeated date", kRows - 1, lines[kRows - 2]},
        {"an unclosed quote", kRows - 5, "\"unclosed\n"},
        // Two faults: the earlier one in the file is reported, though a later part holds the other.
        {"two faults", kRows / 3, "2024-13-01\n"},
    };
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        std::vector<std::string> changed = lines;
        changed[fault.at] = fault.line;
        if (std::string(fault.name) == "two faults") {
            changed[kRows - 3] = "2024-13-02\n";
        }
        const std::string text = Joined(changed);
        const std::string whole = ReadWith(text, 1);
        ASSERT_EQ(whole.rfind("error: large.csv:", 0), 0U) << whole.substr(0, 200);
        EXPECT_EQ(ReadWith(text, 4), whole);
    }
}

}  // namespace
}  // namespace elmerge
