#include "merge/windowed_merge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/calendar.h"
#include "input/decompression.h"
#include "input/field_cells.h"
#include "input/read_file.h"
#include "input/record_stream.h"
#include "input/series_file.h"
#include "input/titles.h"
#include "merge/merge_job.h"
#include "output/csv_writer.h"
#include "processors.h"
#include "progress.h"

namespace elmerge {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;

// Rows of each series a window holds at most. ELMERGE_WINDOW_ROWS sets it, for tests of small windows.
constexpr std::size_t kWindowRows = 1 << 14;

std::size_t WindowRows() {
    const char* set = std::getenv("ELMERGE_WINDOW_ROWS");
    const long rows = set != nullptr ? std::strtol(set, nullptr, 10) : 0;
    return rows > 0 ? static_cast<std::size_t>(rows) : kWindowRows;
}

// The inputs need the whole merge.
struct CDeclined {};

// A dated row of a series: its date, where it starts in its file and its place among the dated rows.
struct CMark {
    double date = 0;
    std::uint64_t offset = 0;
    std::size_t row = 0;
};

// What the check of a file leaves: its header rows, and marks at every so many dated rows and at the
// last, where windows may end and where reading a window starts.
struct CSeriesIndex {
    std::unique_ptr<CInputFile> file;
    CCsvDialect dialect;
    std::vector<QUIL::Row> headers;
    std::size_t width = 0;
    std::uint64_t firstRow = 0;
    std::vector<CMark> marks;

    // The dated rows up to date included, less than a mark's spacing too few.
    std::size_t RowsUpTo(double date) const {
        const auto after = std::upper_bound(marks.begin(), marks.end(), date,
                                            [](double d, const CMark& m) { return d < m.date; });
        return after == marks.begin() ? 0 : std::prev(after)->row + 1;
    }
};

// Marks stand this many times closer than the rows of a window, so that reading a window passes over
// few rows before it.
constexpr std::size_t kMarksPerWindow = 16;

std::size_t MarkSpacing(std::size_t windowRows) {
    return std::max<std::size_t>(1, windowRows / kMarksPerWindow);
}

QUIL::Row ValueRow(const CCsvRecord& record, std::size_t dateColumn, double date) {
    auto row = std::make_shared<std::vector<QUIL::Variant>>();
    row->reserve(record.fields.size());
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        row->push_back(i == dateColumn ? QUIL::Variant(date, VT_DATE) : ValueCell(record.fields[i].text));
    }
    return row;
}

// The date of a dated row, or nothing when the row is not one the whole reading takes.
std::optional<double> RowDate(const CCsvRecord& record, std::size_t width, std::size_t dateColumn,
                              const COptions& options) {
    if (record.fields.size() != width) {
        return std::nullopt;
    }
    return options.dates.Parse(record.fields[dateColumn].text);
}

// The marks of the dated rows from one place in a file to another, the rows counted from the first.
struct CPartMarks {
    std::vector<CMark> marks;
    std::size_t count = 0;
    CMark first;
    CMark last;
};

// Nothing when a row is not one the whole reading takes, or when the part does not end where a record
// starts at end (a part that started inside a quoted field).
std::optional<CPartMarks> MarkPart(const CSeriesIndex& index, const COptions& options, std::uint64_t begin,
                                   std::uint64_t end, std::size_t spacing) {
    const auto column = static_cast<std::size_t>(options.dateColumn);
    CPartMarks part;
    try {
        CRecordStream stream(*index.file, index.dialect, begin);
        CCsvRecord record;
        while (stream.Next(record)) {
            if (stream.RecordOffset() >= end) {
                return stream.RecordOffset() == end ? std::optional<CPartMarks>(std::move(part))
                                                    : std::nullopt;
            }
            const std::optional<double> date = RowDate(record, index.width, column, options);
            if (!date || (part.count > 0 && *date <= part.last.date)) {
                return std::nullopt;  // reported by the whole reading, or newest first
            }
            if (record.fields.front().text.substr(0, 3) == "\xEF\xBB\xBF") {
                return std::nullopt;  // a line a window's reading would take for the file's start
            }
            part.last = {*date, stream.RecordOffset(), part.count};
            if (part.count == 0) {
                part.first = part.last;
            }
            if (part.count++ % spacing == 0) {
                part.marks.push_back(part.last);
            }
        }
    } catch (const CInputError&) {
        return std::nullopt;
    }
    if (part.count == 0) {
        return std::nullopt;
    }
    return end >= index.file->Size() ? std::optional<CPartMarks>(std::move(part)) : std::nullopt;
}

// Each part from one start to the next, side by side; nothing unless every part reads well and the
// dates move on where they meet.
std::optional<std::vector<CPartMarks>> MarkParts(const CSeriesIndex& index, const COptions& options,
                                                 const std::vector<std::uint64_t>& starts,
                                                 std::size_t spacing) {
    std::vector<std::future<std::optional<CPartMarks>>> marking;
    for (std::size_t p = 1; p + 1 < starts.size(); ++p) {
        marking.push_back(std::async(std::launch::async, MarkPart, std::cref(index), std::cref(options),
                                     starts[p], starts[p + 1], spacing));
    }
    std::vector<CPartMarks> parts;
    std::optional<CPartMarks> first = MarkPart(index, options, starts[0], starts[1], spacing);
    bool failed = !first;
    if (first) {
        parts.push_back(std::move(*first));
    }
    for (std::future<std::optional<CPartMarks>>& one : marking) {
        std::optional<CPartMarks> part = one.get();
        failed = failed || !part || !(parts.back().last.date < part->first.date);
        if (!failed) {
            parts.push_back(std::move(*part));
        }
    }
    if (failed) {
        return std::nullopt;
    }
    return parts;
}

// Where parts of about the same size start: the first dated row, then the line after each share of the
// file, then the end of the file. A line break may stand inside a quoted field: reading tells.
std::vector<std::uint64_t> PartStarts(const CInputFile& file, std::uint64_t firstRow, unsigned parts) {
    const std::uint64_t size = file.Size();
    std::vector<std::uint64_t> starts = {firstRow};
    char block[4096];
    for (unsigned p = 1; p < parts; ++p) {
        std::uint64_t at = firstRow + (size - firstRow) / parts * p;
        for (std::size_t got = 0; at < size; at += got) {
            got = file.ReadAt(at, block, sizeof block);
            const void* lineFeed = got == 0 ? nullptr : std::memchr(block, '\n', got);
            if (got == 0 || lineFeed != nullptr) {
                at += got == 0 ? 0 : static_cast<std::size_t>(static_cast<const char*>(lineFeed) - block) + 1;
                break;
            }
        }
        if (at < size && at > starts.back()) {
            starts.push_back(at);
        }
    }
    starts.push_back(size);
    return starts;
}

// The start of the file, as much as telling its delimiter reads (64 KiB) and more.
std::string FileStart(const CInputFile& file) {
    std::string start(std::size_t{1} << 17, '\0');
    std::size_t got = 0;
    for (std::size_t more = 1; more > 0 && got < start.size(); got += more) {
        more = file.ReadAt(got, start.data() + got, start.size() - got);
    }
    start.resize(got);
    return start;
}

CSeriesIndex IndexSeries(const CInput& input, const COptions& options, std::size_t windowRows,
                         unsigned parts) {
    CSeriesIndex index;
    index.file = CInputFile::Open(input.path);
    if (!index.file) {
        throw CDeclined{};
    }
    index.dialect = DialectFor(input.path, FileStart(*index.file), options, false);
    CRecordStream stream(*index.file, index.dialect, 0);
    CCsvRecord record;
    for (int h = 0; h < options.headerRows; ++h) {
        if (!stream.Next(record)) {
            throw CDeclined{};
        }
        auto row = std::make_shared<std::vector<QUIL::Variant>>();
        for (const CCsvField& field : record.fields) {
            row->push_back(TextCell(field.text));
        }
        index.headers.push_back(std::move(row));
    }
    const auto column = static_cast<std::size_t>(options.dateColumn);
    if (!stream.Next(record) || record.fields.size() <= column) {
        throw CDeclined{};
    }
    index.width = record.fields.size();
    index.firstRow = stream.RecordOffset();
    for (const QUIL::Row& header : index.headers) {
        if (header->size() != index.width) {
            throw CDeclined{};
        }
    }
    const std::size_t spacing = MarkSpacing(windowRows);
    std::optional<std::vector<CPartMarks>> marked;
    if (parts > 1) {
        marked = MarkParts(index, options, PartStarts(*index.file, index.firstRow, parts), spacing);
    }
    if (!marked) {
        marked = MarkParts(index, options, {index.firstRow, index.file->Size()}, spacing);
    }
    if (!marked) {
        throw CDeclined{};
    }
    std::size_t rows = 0;
    for (const CPartMarks& part : *marked) {
        for (CMark mark : part.marks) {
            mark.row += rows;
            index.marks.push_back(mark);
        }
        rows += part.count;
    }
    const CMark& last = marked->back().last;
    if (index.marks.back().offset != last.offset) {
        index.marks.push_back({last.date, last.offset, rows - 1});
    }
    return index;
}

// The files checked side by side, with their titles prefixed and checked as the whole reading does.
std::vector<CSeriesIndex> IndexAll(const COptions& options, std::size_t windowRows) {
    // The threads left over read parts of each file.
    const auto parts =
        static_cast<unsigned>(std::max<std::size_t>(1, ThreadCount(options.threads) / options.inputs.size()));
    std::vector<std::future<CSeriesIndex>> indexing;
    for (const CInput& input : options.inputs) {
        indexing.push_back(std::async(std::launch::async, IndexSeries, std::cref(input), std::cref(options),
                                      windowRows, parts));
    }
    std::vector<CSeriesIndex> indexes;
    bool declined = false;
    for (std::future<CSeriesIndex>& one : indexing) {
        try {
            indexes.push_back(one.get());
        } catch (const CDeclined&) {
            declined = true;
        } catch (const CInputError&) {
            declined = true;
        } catch (const CRecordStreamRefusal&) {
            declined = true;
        }
    }
    if (declined) {
        throw CDeclined{};
    }
    const auto column = static_cast<std::size_t>(options.dateColumn);
    std::vector<CSeries> titled(indexes.size());
    std::vector<const CSeries*> series;
    for (std::size_t s = 0; s < indexes.size(); ++s) {
        titled[s].table =
            std::make_shared<std::deque<QUIL::Row>>(indexes[s].headers.begin(), indexes[s].headers.end());
        for (const QUIL::Row& header : indexes[s].headers) {
            titled[s].titles.emplace_back(header->size(), CSourcePosition{options.inputs[s].path});
        }
        titled[s].hasPoints = true;
        if (!options.prefixes.empty()) {
            PrefixTitles(titled[s], options.prefixes[s], column);
        }
        series.push_back(&titled[s]);
    }
    try {
        CheckTitlesDiffer(series, column);
    } catch (const CInputError&) {
        throw CDeclined{};
    }
    for (std::size_t s = 0; s < indexes.size(); ++s) {
        indexes[s].headers.assign(titled[s].table->begin(), titled[s].table->end());
    }
    return indexes;
}

// Dates where windows end, from the marks: a window ends before the next mark would give a series more
// than the window's rows, so that no series has many more in one.
std::vector<double> WindowEnds(const std::vector<CSeriesIndex>& indexes, std::size_t windowRows) {
    std::vector<double> marks;
    for (const CSeriesIndex& index : indexes) {
        for (const CMark& mark : index.marks) {
            marks.push_back(mark.date);
        }
    }
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    // The rows counted from the marks fall short by less than their spacing.
    const std::size_t reach = windowRows + 1 - MarkSpacing(windowRows);
    std::vector<double> ends;
    std::vector<std::size_t> rowsBefore(indexes.size(), 0);  // each series' rows up to the last end
    for (std::size_t m = 0; m < marks.size(); ++m) {
        bool end = m + 1 == marks.size();
        for (std::size_t s = 0; s < indexes.size() && !end; ++s) {
            end = indexes[s].RowsUpTo(marks[m + 1]) - rowsBefore[s] > reach;
        }
        if (end) {
            ends.push_back(marks[m]);
            for (std::size_t s = 0; s < indexes.size(); ++s) {
                rowsBefore[s] = indexes[s].RowsUpTo(marks[m]);
            }
        }
    }
    return ends;
}

struct CWindow {
    double after = -std::numeric_limits<double>::infinity();  // dates after this
    double upTo = 0;                                          // up to this one included
};

[[noreturn]] void ChangedWhileRead(const CInputFile& file) {
    throw CInputError({file.Path()}, "a file that stays as it is while it is read", "it changed");
}

// The series' header rows (copies: the merge takes them), its last row before the window, its rows in
// the window and its first row after it.
QUIL::RowTable WindowRowsOf(const CSeriesIndex& index, const CWindow& window, const COptions& options) {
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    for (const QUIL::Row& header : index.headers) {
        table->push_back(std::make_shared<std::vector<QUIL::Variant>>(*header));
    }
    const auto column = static_cast<std::size_t>(options.dateColumn);
    // Reading starts at the series' last mark not after the window's start: fewer rows than the marks'
    // spacing come before the window.
    const auto mark = std::upper_bound(index.marks.begin(), index.marks.end(), window.after,
                                       [](double date, const CMark& m) { return date < m.date; });
    const std::uint64_t start = mark == index.marks.begin() ? index.firstRow : std::prev(mark)->offset;
    CRecordStream stream(*index.file, index.dialect, start);
    CCsvRecord record;
    bool before = false;  // a row before the window was passed over, starting at beforeOffset
    std::uint64_t beforeOffset = 0;
    std::optional<double> previous;
    const auto addBefore = [&] {
        if (before) {
            CRecordStream again(*index.file, index.dialect, beforeOffset);
            std::optional<double> date;
            if (!again.Next(record) || !(date = RowDate(record, index.width, column, options))) {
                ChangedWhileRead(*index.file);
            }
            table->push_back(ValueRow(record, column, *date));
            before = false;
        }
    };
    while (stream.Next(record)) {
        const std::optional<double> date = RowDate(record, index.width, column, options);
        if (!date || (previous && *date <= *previous)) {
            ChangedWhileRead(*index.file);
        }
        previous = date;
        if (*date <= window.after) {
            before = true;
            beforeOffset = stream.RecordOffset();
            continue;
        }
        if (before) {
            const QUIL::Row row = ValueRow(record, column, *date);
            addBefore();
            table->push_back(row);
        } else {
            table->push_back(ValueRow(record, column, *date));
        }
        if (*date > window.upTo) {
            break;
        }
    }
    addBefore();
    if (table->size() == index.headers.size()) {
        ChangedWhileRead(*index.file);
    }
    return table;
}

// One window's table: its header rows, then its own dated rows in the output's order.
struct CWindowTable {
    std::vector<QUIL::Row> headers;
    std::deque<QUIL::Row> rows;
};

void Require(HRESULT result, const char* call) {
    if (result != S_OK) {
        throw CLibraryRefusal(call, result, "");
    }
}

CWindowTable MergeWindow(const std::vector<CSeriesIndex>& indexes, const CWindow& window,
                         const COptions& options, const std::optional<CHolidayCalendar>& calendar) {
    CLumvarElementMerger merger(options.fill, true, options.dateColumn, options.ascending, options.keepOldest,
                                0, options.headerRows, options.blankDateTitle, false);
    std::vector<QUIL::RowTable> series;
    series.reserve(indexes.size());  // the merger keeps references to the tables
    for (std::size_t id = 0; id < indexes.size(); ++id) {
        series.push_back(WindowRowsOf(indexes[id], window, options));
        Require(merger.AddArray(series.back(), static_cast<int>(id), false), "AddArray");
    }
    std::optional<CHolidayCalendar> own = calendar;  // the merge may consult it from its threads
    ApplyFillSettings(merger, options, own ? &*own : nullptr);
    QUIL::RowTable merged;
    Require(merger.Merge(merged), "Merge");
    CWindowTable table;
    const auto headerRows = std::min(merged->size(), static_cast<std::size_t>(options.headerRows));
    table.headers.assign(merged->begin(), merged->begin() + static_cast<std::ptrdiff_t>(headerRows));
    const auto column = static_cast<std::size_t>(options.dateColumn);
    for (auto row = merged->begin() + static_cast<std::ptrdiff_t>(headerRows); row != merged->end(); ++row) {
        const double date = QUIL::CellAt(**row, column).date;
        if (date > window.after && date <= window.upTo) {
            table.rows.push_back(std::move(*row));
        }
    }
    return table;
}

std::string FormatRows(std::vector<QUIL::Row> headers, std::deque<QUIL::Row> rows, const COptions& options) {
    auto table = std::make_shared<std::deque<QUIL::Row>>(std::move(rows));
    table->insert(table->begin(), headers.begin(), headers.end());
    CCsvWriting how;
    how.delimiter = options.outputDelimiter;
    CStringOutput text;
    WriteCsv(table, text, how);
    return std::move(text).Text();
}

// The windows in the output's order; each window read, merged and formatted on a thread of its own, up
// to the tool's thread count at once, and written in turn.
void WriteAllWindows(const std::vector<CSeriesIndex>& indexes, const std::vector<CWindow>& windows,
                     const COptions& options, const std::optional<CHolidayCalendar>& calendar,
                     ITextOutput& output, std::size_t bytesPerWindow, CProgress& progress) {
    const std::size_t inFlight = std::max(1u, ThreadCount(options.threads));
    std::deque<std::future<std::string>> pending;
    const auto start = [&](std::size_t w) {
        pending.push_back(std::async(std::launch::async, [&, w] {
            CWindowTable table = MergeWindow(indexes, windows[w], options, calendar);
            return FormatRows(w == 0 ? std::move(table.headers) : std::vector<QUIL::Row>{},
                              std::move(table.rows), options);
        }));
    };
    std::size_t next = 0;
    while (next < windows.size() || !pending.empty()) {
        while (next < windows.size() && pending.size() < inFlight) {
            start(next++);
        }
        output.Write(pending.front().get());
        pending.pop_front();
        progress.Done() += bytesPerWindow;
    }
}

// With a row limit: the windows from the end of the table the limit keeps, until they hold its rows.
void WriteLimited(const std::vector<CSeriesIndex>& indexes, std::vector<CWindow> windows,
                  const COptions& options, const std::optional<CHolidayCalendar>& calendar,
                  ITextOutput& output) {
    const auto limit = static_cast<std::size_t>(options.rowLimit);
    const bool keepsFirst = options.ascending == options.keepOldest;  // the rows first in the output
    if (!keepsFirst) {
        std::reverse(windows.begin(), windows.end());
    }
    std::vector<QUIL::Row> headers;
    std::deque<QUIL::Row> kept;
    for (std::size_t w = 0; w < windows.size() && kept.size() < limit; ++w) {
        CWindowTable table = MergeWindow(indexes, windows[w], options, calendar);
        if (w == 0) {
            headers = std::move(table.headers);
        }
        if (keepsFirst) {
            kept.insert(kept.end(), table.rows.begin(), table.rows.end());
        } else {
            kept.insert(kept.begin(), table.rows.begin(), table.rows.end());
        }
    }
    while (kept.size() > limit) {
        keepsFirst ? kept.pop_back() : kept.pop_front();
    }
    output.Write(FormatRows(std::move(headers), std::move(kept), options));
}

}  // namespace

bool CanMergeInWindows(const COptions& options) {
    if (!options.mergeByDate || !options.liveFile.empty() || options.noDateColumn ||
        options.format != OutputFormat::Csv || options.demo || options.inputs.empty() ||
        options.inputOrder == InputOrder::NewestFirst) {
        return false;
    }
    return std::none_of(options.inputs.begin(), options.inputs.end(), [](const CInput& input) {
        return input.isErrorData || input.path == kStandardInput ||
               CompressionOfName(input.path) != Compression::None;
    });
}

bool WriteWindowedMerge(const COptions& options, ITextOutput& output) {
    const std::size_t windowRows = WindowRows();
    CProgress progress(!options.quiet);
    progress.Stage("reading", 0);
    std::vector<CSeriesIndex> indexes;
    try {
        indexes = IndexAll(options, windowRows);
    } catch (const CDeclined&) {
        return false;
    }
    const std::optional<CHolidayCalendar> calendar = ReadCalendar(options, ReadWholeFile);
    std::vector<CWindow> windows;
    for (const double end : WindowEnds(indexes, windowRows)) {
        CWindow window;
        window.after = windows.empty() ? window.after : windows.back().upTo;
        window.upTo = end;
        windows.push_back(window);
    }
    if (!options.ascending) {
        std::reverse(windows.begin(), windows.end());
    }
    if (options.rowLimit > 0) {
        progress.Stage("merging", 0);
        WriteLimited(indexes, windows, options, calendar, output);
    } else {
        std::size_t bytes = 0;
        for (const CSeriesIndex& index : indexes) {
            bytes += index.file->Size();
        }
        progress.Stage("merging and writing", bytes);
        WriteAllWindows(indexes, windows, options, calendar, output, bytes / windows.size(), progress);
    }
    for (const CSeriesIndex& index : indexes) {
        if (!index.file->Unchanged()) {
            ChangedWhileRead(*index.file);
        }
    }
    return true;
}

}  // namespace elmerge
