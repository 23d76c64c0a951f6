// The windowed merge against the whole merge: for random files and options, the same bytes, with windows
// of 1, 2, 7 and more rows and files read in pieces of a few bytes and more, compressed files among them
// where the tool reads them; for files with a fault, the whole merge's message.
#include "merge/windowed_merge.h"

#include <gtest/gtest.h>
#if ELMERGE_TEST_COMPRESSED
#include <zstd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_file.h"
#include "merge/merge_job.h"
#include "options.h"
#include "output/csv_writer.h"
#include "tool_main.h"

namespace elmerge {
namespace {

namespace fs = std::filesystem;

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

// The records of a series of days: runs of consecutive days and jumps, some only in a short stretch of
// the dates (no point in most windows), values that are numbers, empty cells or texts (some quoted, over
// two lines, where a piece of a file read on its own may start).
std::vector<std::string> RandomRecords(std::mt19937& random, int index, int headerRows, int width) {
    std::vector<std::string> records;
    for (int h = 0; h < headerRows; ++h) {
        std::string header = "date";
        for (int c = 1; c < width; ++c) {
            header += ",s" + std::to_string(index) + "_" + std::to_string(h) + "_" + std::to_string(c);
        }
        records.push_back(header);
    }
    const int rows = 1 + static_cast<int>(random() % 30);
    int day = static_cast<int>(random() % (random() % 2 == 0 ? 5 : 60));
    for (int r = 0; r < rows; ++r) {
        day += random() % 4 == 0 ? 1 + static_cast<int>(random() % 9) : 1;
        std::ostringstream record;
        record << DayText(day);
        for (int c = 1; c < width; ++c) {
            switch (random() % 6) {
                case 0:
                    record << ',';
                    break;
                case 1:
                    record << (random() % 2 == 0 ? ",n/a" : ",\"a, \"\"quoted\"\"\nnote\"");
                    break;
                default:
                    record << ',' << static_cast<double>(random() % 2000) / 8.0;
            }
        }
        records.push_back(record.str());
    }
    return records;
}

// The records as a file's text, a byte-order mark at its start now and then, blank lines (and comment
// lines, with comment '#') between them, where a piece may start too.
std::string FileText(std::mt19937& random, const std::vector<std::string>& records, bool comments) {
    std::string text = random() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    for (const std::string& record : records) {
        text += record + '\n';
        if (random() % 10 == 0) {
            text += comments && random() % 2 == 0 ? "# a \"comment\n" : "\n";
        }
    }
    return text;
}

// A fault the whole reading reports, in one record after the header rows, often near the end.
void AddFault(std::mt19937& random, std::vector<std::string>& records, int headerRows) {
    if (records.size() == static_cast<std::size_t>(headerRows) + 1) {  // a row after it, for its width
        records.push_back("2099-01-01" + records.back().substr(10));
    }
    const auto dated = records.size() - static_cast<std::size_t>(headerRows);
    const std::size_t at =
        static_cast<std::size_t>(headerRows) +
        (random() % 2 == 0 ? dated - 1 - random() % std::min<std::size_t>(dated, 3) : random() % dated);
    std::string& record = records[at];
    switch (random() % 8) {
        case 0:  // a repeated date
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), record);
            break;
        case 1:  // a date before the row above (where the first two would only tell the order: the same
                 // again)
            if (at > static_cast<std::size_t>(headerRows) + 1) {
                std::swap(records[at], records[at - 1]);
            } else {
                records.insert(records.begin() + static_cast<std::ptrdiff_t>(at) + 1, record);
            }
            break;
        case 2:
            record.replace(0, 10, "2023-13-45");
            break;
        case 3:
            record += ",1";
            break;
        case 4:
            record = record.substr(0, 10);
            break;
        case 5:  // a quote left open to the end of the file
            record += "x\"";
            break;
        case 6:  // a byte-order mark after the file's start (at the start, a field too many instead)
            if (at == 0) {
                record += ",1";
            } else {
                record.insert(0, "\xEF\xBB\xBF");
            }
            break;
        default:
            record += "\xFF";
    }
}

#if ELMERGE_TEST_COMPRESSED
constexpr bool kCompressed = true;
std::string Zstd(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 1));
    return out;
}
#else
constexpr bool kCompressed = false;  // the build reads no compressed files
std::string Zstd(const std::string& text) {
    return text;
}
#endif

// Sets an environment variable of the process, or removes it when value is null.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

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
        SetVariable("ELMERGE_WINDOW_ROWS", nullptr);
        SetVariable("ELMERGE_PIECE_BYTES", nullptr);
        fs::remove_all(m_directory);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_directory / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The files of a random combination added to args, one of them with a fault when told, some
    // compressed where the windows read them (a table oldest first, a limit that keeps the oldest rows).
    void AddSeries(std::mt19937& random, int series, int headerRows, std::vector<std::string>& args,
                   bool fault) {
        const bool compressible = kCompressed &&
                                  std::find(args.begin(), args.end(), "newest-first") == args.end() &&
                                  std::find(args.begin(), args.end(), "newest") == args.end();
        const bool comments = random() % 3 == 0;
        if (comments) {
            args.insert(args.end(), {"--comment", "#"});
        }
        const int faulty = static_cast<int>(random() % static_cast<unsigned>(series));
        for (int s = 0; s < series; ++s) {
            std::vector<std::string> records =
                RandomRecords(random, s, headerRows, 2 + static_cast<int>(random() % 2));
            if (fault && s == faulty) {
                AddFault(random, records, headerRows);
            }
            std::string text = FileText(random, records, comments);
            if (random() % 4 == 0) {  // a file of its own dialect, told from its first lines
                std::replace(text.begin(), text.end(), ',', ';');
            }
            const bool compressed = compressible && random() % 3 == 0;
            args.emplace_back(Write("s" + std::to_string(s) + (compressed ? ".csv.zst" : ".csv"),
                                    compressed ? Zstd(text) : text));
        }
    }

    fs::path m_directory;
};

// Rows a window holds and bytes a piece of a file holds: pieces of a few bytes start inside records.
struct CWindowSizes {
    const char* rows;
    const char* pieceBytes;

    void Set() const {
        SetVariable("ELMERGE_WINDOW_ROWS", rows);
        SetVariable("ELMERGE_PIECE_BYTES", pieceBytes);
    }
};

constexpr CWindowSizes kSizes[] = {{"1", "1"},      {"2", "13"},    {"7", "40"},
                                   {"7", "524288"}, {"16384", "7"}, {"16384", "524288"}};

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
        AddSeries(random, series, headerRows, args, false);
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
        for (const CWindowSizes& sizes : kSizes) {
            sizes.Set();
            CStringOutput windowed;
            ASSERT_TRUE(WriteWindowedMerge(options, windowed)) << Joined(args);
            ASSERT_EQ(windowed.Text(), whole.Text()) << sizes.rows << " rows a window, pieces of "
                                                     << sizes.pieceBytes << " bytes: " << Joined(args);
        }
    }
}

TEST_F(CWindowedMergeTest, ReportsAFaultAsTheWholeMergeDoes) {
    std::mt19937 random(20261226);
    const std::string holidays = Write("holidays.csv", "2023-01-06\n");
    int faults = 0;
    for (int round = 0; faults < kCombinations / 2; ++round) {
        ASSERT_LT(round, 2000) << "the tool refuses most of the combinations made";
        const int series = 1 + static_cast<int>(random() % 3);
        const int headerRows = static_cast<int>(random() % 2);
        std::vector<std::string> args = RandomOptions(random, series, headerRows, holidays);
        AddSeries(random, series, headerRows, args, true);
        const std::optional<COptions> parsed = Parse(args);
        if (!parsed) {
            continue;
        }
        ++faults;
        std::string expected;
        try {
            RunMerge(*parsed, ReadWholeFile);
        } catch (const CInputError& error) {
            expected = error.what();
        }
        ASSERT_FALSE(expected.empty()) << "no fault made: " << Joined(args);
        for (const CWindowSizes& sizes : kSizes) {
            sizes.Set();
            try {
                CStringOutput windowed;
                EXPECT_FALSE(WriteWindowedMerge(*parsed, windowed)) << "merged: " << Joined(args);
            } catch (const CInputError& error) {
                EXPECT_EQ(error.what(), expected) << sizes.rows << " rows a window, pieces of "
                                                  << sizes.pieceBytes << " bytes: " << Joined(args);
            }
        }
    }
}

// A fault found after windows were written leaves the output file as it was, and the run fails with the
// whole merge's message.
TEST_F(CWindowedMergeTest, LeavesTheOutputFileAsItWasAtALateFault) {
    std::string rows = "date,a\n";
    for (int day = 0; day < 300; ++day) {
        rows += DayText(day) + "," + std::to_string(day) + "\n";
    }
    const std::string good = Write("good.csv", rows);
    const std::string bad = Write("bad.csv", rows + DayText(299) + ",7\n");
    const std::string output = Write("out.csv", "as it was\n");
    SetVariable("ELMERGE_WINDOW_ROWS", "2");
    SetVariable("ELMERGE_PIECE_BYTES", "64");
    const char* const argv[] = {"elmerge",    "--quiet",   "--prefix", "stem",
                                good.c_str(), bad.c_str(), "-o",       output.c_str()};
    std::ostringstream err;
    std::streambuf* const was = std::cerr.rdbuf(err.rdbuf());
    const int status = RunTool(8, argv);
    std::cerr.rdbuf(was);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.str().find("repeated date 2023-10-27"), std::string::npos) << err.str();
    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "as it was\n");
}

}  // namespace
}  // namespace elmerge
