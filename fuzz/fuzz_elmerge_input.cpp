// Fuzz target: the input side of elmerge. The first byte chooses what the rest is read as: CSV records,
// a series, an error array, live points, holiday dates, cell texts, a command line, or a whole run (a
// command line and the files it names). Bad input may only raise the tool's CInputError (or, for a run,
// a CLibraryRefusal); what is read is checked against what the tool promises: records read in parts
// side by side are those read in one, and series and numbers written back as CSV read back the same.
// A repeat mark in the text writes out a long stretch of it, so that a few bytes make a header row or a
// data row of 10^4 to 10^5 fields.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "documented_errors.h"
#include "fuzz_input.h"
#include "input/calendar.h"
#include "input/csv_reader.h"
#include "input/field_cells.h"
#include "input/fields.h"
#include "input/input_error.h"
#include "input/live_file.h"
#include "input/series_file.h"
#include "merge/merge_job.h"
#include "options.h"
#include "output/cell_text.h"
#include "output/csv_writer.h"
#include "output/table_writer.h"

namespace {

using namespace elmerge;

constexpr std::size_t kMaxInputBytes = 4096;
constexpr int kMaxRecords = 4096;
constexpr int kMaxArguments = 32;
// Gap filling makes a row per day between live points; a run fills only under a row limit this small.
constexpr int kMaxFilledRows = 2000;
// Separates the command line from the files of a run, and the files from each other.
constexpr char kFileSeparator = '\x1e';
// Separates the arguments of a command line.
constexpr char kArgumentSeparator = '\x1f';
// Followed by a count byte n: the text since the last line feed, file separator or repeat mark (the
// segment), n + 1 squared times in all. A count of 0 repeats nothing and only starts a new segment.
constexpr char kRepeatMark = '\x1d';
// The text a repeat mark makes stays below this size, so that every input runs in milliseconds.
constexpr std::size_t kMaxExpandedBytes = std::size_t{1} << 20;
// What a run reads of its files in all, each as often as its command line names it (a file of 10^5
// fields once), and then merges and writes.
constexpr std::size_t kMaxRunBytes = std::size_t{1} << 18;

// The text with its repeat marks written out.
std::string Expand(std::string_view text) {
    std::string expanded;
    std::size_t segment = 0;  // where the segment to repeat begins in expanded
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kRepeatMark && i + 1 < text.size()) {
            const std::size_t count = static_cast<unsigned char>(text[++i]) + std::size_t{1};
            const std::string piece = expanded.substr(segment);
            for (std::size_t k = 1;
                 k < count * count && !piece.empty() && expanded.size() + piece.size() <= kMaxExpandedBytes;
                 ++k) {
                expanded += piece;
            }
            segment = expanded.size();
            continue;
        }
        expanded.push_back(text[i]);
        if (text[i] == '\n' || text[i] == kFileSeparator) {
            segment = expanded.size();
        }
    }
    return expanded;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1) {
        parts.emplace_back(text.substr(start, end - start));
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

// A cell's content byte for byte, to compare tables read twice.
std::string Bytes(const QUIL::RowTable& table) {
    std::string bytes;
    for (const QUIL::Row& row : *table) {
        for (const QUIL::Variant& cell : *row) {
            bytes += std::to_string(cell.vt) + ':';
            if (cell.vt == VT_BSTR) {
                bytes.append(reinterpret_cast<const char*>(cell.bstrVal), SysStringByteLen(cell.bstrVal));
            } else if (cell.vt != VT_EMPTY) {
                bytes.append(reinterpret_cast<const char*>(&cell.llVal), sizeof(cell.llVal));
            }
            bytes += ',';
        }
        bytes += '\n';
    }
    return bytes;
}

CCsvDialect Dialect(CFuzzInput& input) {
    static constexpr char kDelimiters[] = {',', '\t', ';', '|'};
    CCsvDialect dialect;
    dialect.delimiter = kDelimiters[input.Below(4)];
    dialect.comment = input.Bool() ? '#' : '\0';
    dialect.skipBlankLines = input.Bool();
    return dialect;
}

// Every record as its fields' texts, in order. The fields of the first few records get positions (each
// record's cost the text before it).
std::string AllRecords(CCsvReader& reader) {
    constexpr int kPlacedRecords = 8;
    std::string all;
    CCsvRecord record;
    std::size_t previous = 0;
    for (int records = 0; records < kMaxRecords && reader.Next(record); ++records) {
        FuzzCheck(!record.fields.empty() && (records == 0 || record.offset > previous),
                  "records out of order");
        const std::vector<CSourcePosition> positions =
            records < kPlacedRecords ? reader.WhereEach(record.fields) : std::vector<CSourcePosition>();
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const CCsvField& field = record.fields[i];
            FuzzCheck(field.offset >= record.offset && (positions.empty() || positions[i].column >= 1),
                      "a field without a position");
            all.append(field.text).push_back('\x1f');
        }
        all.push_back('\x1e');
        previous = record.offset;
    }
    return all;
}

void ReadRecords(CFuzzInput& input, std::string_view text) {
    const CCsvDialect dialect = Dialect(input);
    const std::size_t parts = 1 + input.Below(8);
    const CCsvReader whole(text, "fuzz.csv", dialect);
    CCsvReader reader = whole.Part(0, whole.End());
    const std::string expected = AllRecords(reader);
    // When every part ends where the next begins (a split inside a quoted field shows as a part that
    // reads past its end), the parts give the records read in one.
    const std::vector<std::size_t> points = whole.SplitPoints(0, parts);
    std::string joined;
    bool aligned = true;
    for (std::size_t k = 0; k + 1 < points.size() && aligned; ++k) {
        CCsvReader part = whole.Part(points[k], points[k + 1]);
        try {
            joined += AllRecords(part);
        } catch (const CInputError&) {
            FuzzCheck(k > 0, "the first part fails where the whole text does not");
            aligned = false;
        }
        aligned = aligned && part.Offset() == points[k + 1];
    }
    FuzzCheck(!aligned || joined == expected, "records read in parts differ from those read in one");
}

void ReadSeriesAndWriteItBack(CFuzzInput& input, std::string_view text) {
    CSeriesLayout layout;
    layout.headerRows = input.Between(0, 3);
    layout.dateColumn = input.Between(0, 3);
    layout.order = static_cast<InputOrder>(input.Below(3));
    const bool dayFirst = input.OneIn(4);
    if (dayFirst) {
        layout.dates = CDateFormat::FromPattern("%d/%m/%Y %H:%M");
    }
    CCsvReader reader(text, "series.csv", Dialect(input));
    const QUIL::RowTable series = ReadSeries(reader, layout).table;
    // The first dated row fixes the width of every row, the header rows' too.
    const auto headerRows = static_cast<std::size_t>(layout.headerRows);
    const std::size_t width = series->size() > headerRows ? (*series)[headerRows]->size() : 0;
    double previous = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < series->size(); ++i) {
        const std::vector<QUIL::Variant>& row = *(*series)[i];
        FuzzCheck(width == 0 || row.size() == width, "a series row of another width");
        if (i >= headerRows) {
            const QUIL::Variant& date = QUIL::CellAt(row, static_cast<std::size_t>(layout.dateColumn));
            FuzzCheck(date.vt == VT_DATE && date.date > previous, "a series date out of order");
            previous = date.date;
        }
    }
    if (width == 0) {
        return;  // header rows alone may differ in width, and the writer pads them
    }
    // Written with commas and ISO dates, oldest first.
    const std::string written = WriteCsv(series);
    CCsvReader again(written, "written.csv");
    layout.dates = CDateFormat();
    layout.order = InputOrder::OldestFirst;
    FuzzCheck(Bytes(ReadSeries(again, layout).table) == Bytes(series),
              "a series written as CSV reads back otherwise");
}

void ReadErrors(CFuzzInput& input, std::string_view text) {
    CCsvReader reader(text, "errors.csv", Dialect(input));
    const QUIL::RowTable errors = ReadErrorArray(reader);
    for (const QUIL::Row& row : *errors) {
        for (const QUIL::Variant& cell : *row) {
            FuzzCheck(cell.vt == VT_BSTR || cell.vt == VT_EMPTY, "an error cell that is not a text");
        }
    }
}

void ReadLive(CFuzzInput& input, std::string_view text) {
    // Widths as the tool's series have them: none for a series without rows, else past the date column.
    const int dateColumn = input.Between(0, 2);
    std::vector<std::size_t> widths(input.Below(4));
    for (std::size_t& width : widths) {
        width = input.OneIn(4) ? 0 : static_cast<std::size_t>(dateColumn) + 1 + input.Below(3);
    }
    const bool replacesNewest = input.Bool();
    CCsvReader reader(text, "live.csv");
    const std::vector<CLivePoint> points = ReadLivePoints(reader, widths, dateColumn, CDateFormat());
    for (const CLivePoint& point : points) {
        FuzzCheck(point.series < widths.size() && point.row->size() == widths[point.series],
                  "a live point that does not fit its series");
        const QUIL::Variant& date = QUIL::CellAt(*point.row, static_cast<std::size_t>(dateColumn));
        FuzzCheck(date.vt == VT_DATE, "a live point without a date");
        // Against a series of one row, a day before the point: the point must be accepted.
        auto series = std::make_shared<std::deque<QUIL::Row>>();
        series->push_back(std::make_shared<std::vector<QUIL::Variant>>(*point.row));
        (*series->back())[static_cast<std::size_t>(dateColumn)] = QUIL::Variant(date.date - 1, VT_DATE);
        CheckLivePointDate(point, series, dateColumn, false);
        CheckLivePointDate(point, series, dateColumn, replacesNewest);
    }
}

void ReadHolidays(CFuzzInput& input, std::string_view text) {
    CCsvReader reader(text, "holidays.csv");
    const std::vector<double> dates = ReadHolidayDates(reader, CDateFormat());
    CHolidayCalendar calendar(input.Bool(), dates);
    BSTR name = nullptr;
    for (const double day : dates) {
        FuzzCheck(!calendar.IsBusinessDay(name, day + 0.5), "a holiday that is a business day");
    }
}

// Numbers written read back as the same double; dates read, written and read again are the same day.
void RoundTripTexts(CFuzzInput& input, std::string_view text) {
    const double value = input.AnyDouble();
    if (std::isfinite(value)) {
        const std::optional<double> again = ParseNumber(FormatNumber(value));
        FuzzCheck(again && std::bit_cast<std::uint64_t>(*again) == std::bit_cast<std::uint64_t>(value),
                  "a number does not read back");
    }
    (void)FormatIsoDate(value);
    const CDateFormat iso;
    if (const std::optional<double> date = iso.Parse(text)) {
        const std::optional<double> again = iso.Parse(FormatIsoDate(*date));
        FuzzCheck(again && *again == *date, "a date does not read back");
    }
    if (const std::optional<double> number = ParseNumber(text)) {
        FuzzCheck(std::isfinite(*number), "a number that is not finite");
    }
    if (const std::optional<std::int64_t> integer = ParseInteger(text)) {
        FuzzCheck(CellText(IntegerCell(*integer)) == std::to_string(*integer),
                  "an integer not written exactly");
    }
    try {
        const CDateFormat pattern = CDateFormat::FromPattern(text.substr(0, 16));
        (void)pattern.Parse(text.substr(std::min<std::size_t>(16, text.size())));
    } catch (const std::invalid_argument&) {
        // not a pattern
    }
    const QUIL::Variant cell = ValueCell(text);
    FuzzCheck(ValueCell(CellText(cell)).vt == cell.vt, "a cell written reads back as another kind");
    (void)IsNumberCell(cell);
}

// Parses a command line; the exit status, when there is one, is 0 or 2.
std::optional<int> Parse(const std::vector<std::string>& arguments, COptions& options) {
    std::vector<const char*> argv{"elmerge"};
    for (const std::string& argument : arguments) {
        if (argv.size() > kMaxArguments) {
            break;
        }
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err);
    FuzzCheck(!status || *status == 0 || *status == 2, "a command line with another exit status");
    if (!status) {
        FuzzCheck(options.demo || !options.inputs.empty(), "a command line without series accepted");
        FuzzCheck(options.dateColumn >= 0 && options.rowLimit >= 0 && options.headerRows >= 0,
                  "a negative number accepted");
    }
    return status;
}

// A run on files "a" to "d" made of the input; any other name cannot be read. A command line may name a
// file many times: past kMaxRunBytes read in all, the files cannot be read either.
void Run(std::string_view text) {
    const std::vector<std::string> parts = Split(text, kFileSeparator);
    COptions options;
    if (Parse(Split(parts[0], kArgumentSeparator), options) || options.demo) {
        return;
    }
    options.quiet = true;
    if (options.fillGaps && (options.rowLimit == 0 || options.rowLimit > kMaxFilledRows)) {
        return;  // live points years apart would legitimately fill a row for every day
    }
    std::atomic<std::size_t> read{0};  // the series are read on threads
    const CTextSource files = [&parts, &read](const std::string& name) {
        if (name.size() == 1 && name[0] >= 'a' &&
            static_cast<std::size_t>(name[0] - 'a') + 1 < parts.size()) {
            const std::string& file = parts[static_cast<std::size_t>(name[0] - 'a') + 1];
            if (read += file.size(); read <= kMaxRunBytes) {
                return file;
            }
        }
        throw CInputError({name, 0, 0}, "a readable file", "no such file");
    };
    try {
        const QUIL::RowTable merged = RunMerge(options, files);
        (void)WriteCsv(merged);
        (void)WriteAlignedTable(merged, options.headerRows);
    } catch (const CLibraryRefusal&) {
        // a merge the library refused is reported with exit status 1
    }
}

// What the bytes after the first are read as.
enum class Mode : unsigned {
    Records,
    Series,
    Errors,
    Live,
    Holidays,
    Texts,
    CommandLine,
    Run,
    Count,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) {
        return -1;  // not added to the corpus
    }
    CFuzzInput input(data, size);
    const auto mode = static_cast<Mode>(input.Below(static_cast<unsigned>(Mode::Count)));
    // A few parameters come from the bytes after the mode; the text is what follows them.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto textAfter = [&](std::size_t parameterBytes) {
        return Expand(bytes.substr(std::min(size, 1 + parameterBytes)));
    };
    try {
        switch (mode) {
            case Mode::Records:
                ReadRecords(input, textAfter(4));
                break;
            case Mode::Series:
                ReadSeriesAndWriteItBack(input, textAfter(7));
                break;
            case Mode::Errors:
                ReadErrors(input, textAfter(3));
                break;
            case Mode::Live:
                ReadLive(input, textAfter(6));
                break;
            case Mode::Holidays:
                ReadHolidays(input, textAfter(1));
                break;
            case Mode::Texts:
                RoundTripTexts(input, textAfter(8));
                break;
            case Mode::CommandLine: {
                COptions options;
                Parse(Split(textAfter(0), kArgumentSeparator), options);
                break;
            }
            case Mode::Run:
                Run(textAfter(0));
                break;
            case Mode::Count:
                break;
        }
    } catch (const CInputError&) {
        // bad input, reported with its place
    }
    return 0;
}
