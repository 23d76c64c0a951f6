/*
 * Provides the steps of a merge cut into windows of dates: opening the series files, merging one
 * window's rows and turning them into text. OpenSeriesFiles runs OpenSeries for each input on a
 * thread of its own, then prefixes and compares the titles of all of them together. The
 * CSeriesStart values that result carry the headers, the width and the offset of the first dated
 * row to the callers, which hand tables to MergeWindow and its rows to FormatRows. A start that
 * does not fit ends in CDeclined, so that the whole merge can take over, while CheckUnchanged
 * throws an input error.
 */
#include "merge/window_parts.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <utility>

#include "input/field_cells.h"
#include "input/input_error.h"
#include "input/series_file.h"
#include "input/titles.h"
#include "merge/merge_job.h"
#include "output/csv_writer.h"

namespace elmerge {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;

constexpr std::size_t kWindowRowsInAll = 1 << 15;
constexpr std::size_t kFewestWindowRows = 1 << 10;

// The start of the file, as much as telling its delimiter reads (64 KiB) and more.
std::string FileStart(const IRecordSource& file) {
    std::string start(std::size_t{1} << 17, '\0');
    std::size_t got = 0;
    // A read may give fewer bytes than asked for, so reading goes on until the buffer is full or a
    // call gives 0. The starting value of 1 only lets the loop begin.
    for (std::size_t more = 1; more > 0 && got < start.size(); got += more) {
        more = file.ReadAt(got, start.data() + got, start.size() - got);
    }
    start.resize(got);
    return start;
}

// The date of a dated row, or nothing when the row is not one the whole reading takes.
std::optional<double> RowDate(const CCsvRecord& record, std::size_t width, std::size_t dateColumn,
                              const COptions& options) {
    if (record.fields.size() != width) {
        return std::nullopt;
    }
    return options.dates.Parse(record.fields[dateColumn].text);
}

CSeriesStart OpenSeries(const CInput& input, const COptions& options) {
    CSeriesStart start;
    start.file = CInputFile::Open(input.path);
    if (!start.file) {
        throw CDeclined{};
    }
    const Compression compression = CompressionOfName(input.path);
    if (compression != Compression::None) {
        start.text = std::make_unique<CDecompressedFile>(*start.file, compression);
    }
    start.dialect = DialectFor(input.path, FileStart(start.Source()), options, false);
    CRecordStream stream(start.Source(), start.dialect, 0);
    CCsvRecord record;
    for (int h = 0; h < options.headerRows; ++h) {
        if (!stream.Next(record)) {
            throw CDeclined{};
        }
        auto row = std::make_shared<std::vector<QUIL::Variant>>();
        for (const CCsvField& field : record.fields) {
            row->push_back(TextCell(field.text));
        }
        start.headers.push_back(std::move(row));
    }
    const auto column = static_cast<std::size_t>(options.dateColumn);
    // RowDate indexes the date column without a check of its own for this row, so the row must
    // reach it: with dateColumn 2 it needs at least 3 fields.
    if (!stream.Next(record) || record.fields.size() <= column) {
        throw CDeclined{};
    }
    // The first dated row sets the width, and the header rows read before it are held to that
    // width afterwards.
    start.width = record.fields.size();
    start.firstRow = stream.RecordOffset();
    for (const QUIL::Row& header : start.headers) {
        if (header->size() != start.width) {
            throw CDeclined{};
        }
    }
    // Newest first, or a first date the reading reports: the reading of the rest takes the dates to move
    // on from here.
    const std::optional<double> first = RowDate(record, start.width, column, options);
    if (!first) {
        throw CDeclined{};
    }
    if (stream.Next(record)) {
        const std::optional<double> second = RowDate(record, start.width, column, options);
        // Equal dates decline just as falling ones do. A file with a single dated row, or a second
        // row that gives no date, passes here.
        if (second && *second <= *first) {
            throw CDeclined{};
        }
    }
    return start;
}

}  // namespace

// A positive ELMERGE_WINDOW_ROWS is taken as it is; when it is unset, negative or does not begin
// with a number, the shared total is divided among the series. 4 series get 32768 / 4 = 8192 rows
// each; 100 series would get 327 and are raised to 1024. A count of 0 is taken as 1, which avoids
// dividing by zero.
std::size_t WindowRows(std::size_t series) {
    const char* set = std::getenv("ELMERGE_WINDOW_ROWS");
    const long rows = set != nullptr ? std::strtol(set, nullptr, 10) : 0;
    return rows > 0 ? static_cast<std::size_t>(rows)
                    : std::max(kFewestWindowRows, kWindowRowsInAll / std::max<std::size_t>(series, 1));
}

const IRecordSource& CSeriesStart::Source() const {
    return text ? static_cast<const IRecordSource&>(*text) : *file;
}

QUIL::RowTable CSeriesStart::HeaderTable() const {
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    for (const QUIL::Row& header : headers) {
        // Each row gets a vector of its own, so a merge that changes its header rows leaves these
        // as they are for the next window.
        table->push_back(std::make_shared<std::vector<QUIL::Variant>>(*header));
    }
    return table;
}

std::vector<CSeriesStart> OpenSeriesFiles(const COptions& options) {
    std::vector<std::future<CSeriesStart>> opening;
    for (const CInput& input : options.inputs) {
        // The threads hold references to options and its inputs; AllOrDeclined waits for every
        // future before this function goes on.
        opening.push_back(std::async(std::launch::async, OpenSeries, std::cref(input), std::cref(options)));
    }
    std::vector<CSeriesStart> starts = AllOrDeclined(opening);
    const auto column = static_cast<std::size_t>(options.dateColumn);
    // Sized once, before pointers into it are collected: growing it later would leave the pointers
    // in series dangling.
    std::vector<CSeries> titled(starts.size());
    std::vector<const CSeries*> series;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        titled[s].table =
            std::make_shared<std::deque<QUIL::Row>>(starts[s].headers.begin(), starts[s].headers.end());
        for (const QUIL::Row& header : starts[s].headers) {
            titled[s].titles.emplace_back(header->size(), CSourcePosition{options.inputs[s].path});
        }
        // OpenSeries has already declined a file without a dated row.
        titled[s].hasPoints = true;
        if (!options.prefixes.empty()) {
            // Prefix s belongs to input s only while no input is an error array, which
            // CanMergeInWindows makes sure of.
            PrefixTitles(titled[s], options.prefixes[s], column);
        }
        series.push_back(&titled[s]);
    }
    try {
        CheckTitlesDiffer(series, column);
    } catch (const CInputError&) {
        throw CDeclined{};
    }
    for (std::size_t s = 0; s < starts.size(); ++s) {
        starts[s].headers.assign(titled[s].table->begin(), titled[s].table->end());
    }
    return starts;
}

namespace {

void Require(HRESULT result, const char* call) {
    if (result != S_OK) {
        throw CLibraryRefusal(call, result, "");
    }
}

}  // namespace

CWindowTable MergeWindow(std::vector<QUIL::RowTable> series, const CWindow& window, const COptions& options,
                         const std::optional<CHolidayCalendar>& calendar) {
    // The row limit is 0 because one window sees only part of the dates and cannot tell which of
    // them the whole table keeps. The date column stays in the result, since the cut below reads
    // it.
    CLumvarElementMerger merger(options.fill, true, options.dateColumn, options.ascending, options.keepOldest,
                                0, options.headerRows, options.blankDateTitle, false);
    for (std::size_t id = 0; id < series.size(); ++id) {
        Require(merger.AddArray(series[id], static_cast<int>(id), false), "AddArray");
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
        // The rows just outside the window were only there to give previous and next values. With
        // after 10 and upTo 20, a row dated 10 is dropped and one dated 20 kept, so windows that
        // meet at a date never both write it.
        if (date > window.after && date <= window.upTo) {
            table.rows.push_back(std::move(*row));
        }
    }
    return table;
}

std::string FormatRows(std::vector<QUIL::Row> headers, std::deque<QUIL::Row> rows, const COptions& options) {
    auto table = std::make_shared<std::deque<QUIL::Row>>(std::move(rows));
    table->insert(table->begin(), headers.begin(), headers.end());
    std::string text;
    AppendCsv(text, table, options.outputDelimiter);
    return text;
}

void ChangedWhileRead(const CInputFile& file) {
    throw CInputError({file.Path()}, "a file that stays as it is while it is read", "it changed");
}

void CheckUnchanged(const std::vector<CSeriesStart>& starts) {
    for (const CSeriesStart& start : starts) {
        if (!start.file->Unchanged()) {
            ChangedWhileRead(*start.file);
        }
    }
}

}  // namespace elmerge
