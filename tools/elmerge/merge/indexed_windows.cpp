#include "merge/indexed_windows.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "input/field_cells.h"
#include "input/input_error.h"
#include "input/record_stream.h"
#include "input/series_file.h"
#include "processors.h"
#include "progress.h"

namespace elmerge {
namespace {

// A dated row of a series: its date, where it starts in its file and its place among the dated rows.
struct CMark {
    double date = 0;
    std::uint64_t offset = 0;
    std::size_t row = 0;
};

// A series file with marks at every so many dated rows and at the last, where windows may end and where
// reading a window starts.
struct CSeriesIndex {
    CSeriesStart start;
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
std::optional<CPartMarks> MarkPart(const CSeriesStart& start, const COptions& options, std::uint64_t begin,
                                   std::uint64_t end, std::size_t spacing) {
    const auto column = static_cast<std::size_t>(options.dateColumn);
    CPartMarks part;
    try {
        CRecordStream stream(*start.file, start.dialect, begin);
        CCsvRecord record;
        while (stream.Next(record)) {
            if (stream.RecordOffset() >= end) {
                return stream.RecordOffset() == end ? std::optional<CPartMarks>(std::move(part))
                                                    : std::nullopt;
            }
            const std::optional<double> date = RowDate(record, start.width, column, options);
            if (!date || (part.count > 0 && *date <= part.last.date)) {
                return std::nullopt;  // reported by the whole reading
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
    return end >= start.file->Size() ? std::optional<CPartMarks>(std::move(part)) : std::nullopt;
}

// Each part from one start to the next, side by side; nothing unless every part reads well and the
// dates move on where they meet.
std::optional<std::vector<CPartMarks>> MarkParts(const CSeriesStart& start, const COptions& options,
                                                 const std::vector<std::uint64_t>& starts,
                                                 std::size_t spacing) {
    std::vector<std::future<std::optional<CPartMarks>>> marking;
    for (std::size_t p = 1; p + 1 < starts.size(); ++p) {
        marking.push_back(std::async(std::launch::async, MarkPart, std::cref(start), std::cref(options),
                                     starts[p], starts[p + 1], spacing));
    }
    std::vector<CPartMarks> parts;
    std::optional<CPartMarks> first = MarkPart(start, options, starts[0], starts[1], spacing);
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

CSeriesIndex IndexSeries(CSeriesStart start, const COptions& options, std::size_t windowRows,
                         unsigned parts) {
    CSeriesIndex index;
    index.start = std::move(start);
    const CSeriesStart& opened = index.start;
    const std::size_t spacing = MarkSpacing(windowRows);
    std::optional<std::vector<CPartMarks>> marked;
    if (parts > 1) {
        marked = MarkParts(opened, options, PartStarts(*opened.file, opened.firstRow, parts), spacing);
    }
    if (!marked) {
        marked = MarkParts(opened, options, {opened.firstRow, opened.file->Size()}, spacing);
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

// The files checked side by side.
std::vector<CSeriesIndex> IndexAll(std::vector<CSeriesStart> starts, const COptions& options,
                                   std::size_t windowRows) {
    // The threads left over read parts of each file.
    const auto parts =
        static_cast<unsigned>(std::max<std::size_t>(1, ThreadCount(options.threads) / starts.size()));
    std::vector<std::future<CSeriesIndex>> indexing;
    indexing.reserve(starts.size());
    for (CSeriesStart& start : starts) {
        indexing.push_back(std::async(std::launch::async, IndexSeries, std::move(start), std::cref(options),
                                      windowRows, parts));
    }
    return AllOrDeclined(indexing);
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

// The series' header rows, its last row before the window, its rows in the window and its first row
// after it.
QUIL::RowTable WindowRowsOf(const CSeriesIndex& index, const CWindow& window, const COptions& options) {
    const CSeriesStart& start = index.start;
    QUIL::RowTable table = start.HeaderTable();
    const auto column = static_cast<std::size_t>(options.dateColumn);
    // Reading starts at the series' last mark not after the window's start: fewer rows than the marks'
    // spacing come before the window.
    const auto mark = std::upper_bound(index.marks.begin(), index.marks.end(), window.after,
                                       [](double date, const CMark& m) { return date < m.date; });
    const std::uint64_t from = mark == index.marks.begin() ? start.firstRow : std::prev(mark)->offset;
    CRecordStream stream(*start.file, start.dialect, from);
    CCsvRecord record;
    bool before = false;  // a row before the window was passed over, starting at beforeOffset
    std::uint64_t beforeOffset = 0;
    std::optional<double> previous;
    const auto addBefore = [&] {
        if (before) {
            CRecordStream again(*start.file, start.dialect, beforeOffset);
            std::optional<double> date;
            if (!again.Next(record) || !(date = RowDate(record, start.width, column, options))) {
                ChangedWhileRead(*start.file);
            }
            table->push_back(DatedValueRow(record.fields, column, *date));
            before = false;
        }
    };
    while (stream.Next(record)) {
        const std::optional<double> date = RowDate(record, start.width, column, options);
        if (!date || (previous && *date <= *previous)) {
            ChangedWhileRead(*start.file);
        }
        previous = date;
        if (*date <= window.after) {
            before = true;
            beforeOffset = stream.RecordOffset();
            continue;
        }
        if (before) {
            const QUIL::Row row = DatedValueRow(record.fields, column, *date);
            addBefore();
            table->push_back(row);
        } else {
            table->push_back(DatedValueRow(record.fields, column, *date));
        }
        if (*date > window.upTo) {
            break;
        }
    }
    addBefore();
    if (table->size() == start.headers.size()) {
        ChangedWhileRead(*start.file);
    }
    return table;
}

CWindowTable MergeIndexedWindow(const std::vector<CSeriesIndex>& indexes, const CWindow& window,
                                const COptions& options, const std::optional<CHolidayCalendar>& calendar) {
    std::vector<QUIL::RowTable> series;
    series.reserve(indexes.size());
    for (const CSeriesIndex& index : indexes) {
        series.push_back(WindowRowsOf(index, window, options));
    }
    return MergeWindow(std::move(series), window, options, calendar);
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
            CWindowTable table = MergeIndexedWindow(indexes, windows[w], options, calendar);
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
        CWindowTable table = MergeIndexedWindow(indexes, windows[w], options, calendar);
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

void WriteIndexedWindows(std::vector<CSeriesStart> starts, const COptions& options,
                         const std::optional<CHolidayCalendar>& calendar, ITextOutput& output) {
    const std::size_t windowRows = WindowRows(starts.size());
    CProgress progress(!options.quiet);
    progress.Stage("reading", 0);
    const std::vector<CSeriesIndex> indexes = IndexAll(std::move(starts), options, windowRows);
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
            bytes += index.start.file->Size();
        }
        progress.Stage("merging and writing", bytes);
        WriteAllWindows(indexes, windows, options, calendar, output, bytes / windows.size(), progress);
    }
    for (const CSeriesIndex& index : indexes) {
        if (!index.start.file->Unchanged()) {
            ChangedWhileRead(*index.start.file);
        }
    }
}

}  // namespace elmerge
