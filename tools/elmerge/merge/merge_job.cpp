#include "merge/merge_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "input/calendar.h"
#include "input/csv_reader.h"
#include "input/decompression.h"
#include "input/field_delimiter.h"
#include "input/live_file.h"
#include "input/series_file.h"
#include "input/titles.h"
#include "processors.h"
#include "progress.h"
#include "quil/lumvar_element_merger.h"
#include "quil/merge_threads.h"

namespace elmerge {
namespace {

using QUIL::DataProvider::Instrument::CLumvarElementMerger;

std::string ResultName(HRESULT result) {
    const struct {
        HRESULT code;
        const char* name;
    } kNames[] = {
        {S_FALSE, "S_FALSE"},
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_POINTER, "E_POINTER"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    };
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    for (const auto& known : kNames) {
        if (known.code == result) {
            return std::string(known.name) + " (" + code + ")";
        }
    }
    return code;
}

void Require(HRESULT result, const std::string& call, const std::string& hint = {}) {
    if (result != S_OK) {
        throw CLibraryRefusal(call, result, hint);
    }
}

// Everything a run reads, read and checked before anything is merged.
struct CInputs {
    std::vector<CSeries> arrays;  // in command-line order, each registered under its index
    std::vector<int> seriesIds;   // the registration id of each series, in order
    std::vector<CLivePoint> live;
    std::optional<CHolidayCalendar> calendar;
};

// The number of fields of each series' rows, 0 for a series without points.
std::vector<std::size_t> SeriesWidths(const CInputs& inputs) {
    std::vector<std::size_t> widths;
    for (const int id : inputs.seriesIds) {
        const CSeries& series = inputs.arrays[static_cast<std::size_t>(id)];
        widths.push_back(series.hasPoints ? series.table->back()->size() : 0);
    }
    return widths;
}

// The delimiter of the named file: its own, all files', a tab for a .tsv name, or what its text shows.
char DelimiterFor(const std::string& path, std::string_view text, const COptions& options) {
    for (const auto& [file, delimiter] : options.fileDelimiters) {
        if (file == path) {
            return delimiter;
        }
    }
    if (options.delimiter != '\0') {
        return options.delimiter;
    }
    if (IsTabSeparatedName(WithoutCompressedEnding(path))) {
        return '\t';
    }
    return DetectDelimiter(text, path, options.comment);
}

CSeries ReadArray(const CInput& input, const COptions& options, const CTextSource& readText, unsigned threads,
                  CProgress& progress) {
    const std::string text = readText(input.path);
    CCsvReader reader(text, input.path, DialectFor(input.path, text, options, input.isErrorData));
    if (input.isErrorData) {
        CSeries errors;
        errors.table = ReadErrorArray(reader);
        errors.hasPoints = true;
        progress.Done() += text.size();
        return errors;
    }
    CSeriesLayout layout;
    layout.headerRows = options.headerRows;
    layout.dateColumn = options.dateColumn;
    layout.dates = options.dates;
    layout.order = options.inputOrder;
    layout.threads = threads;
    layout.bytesRead = &progress.Done();
    return ReadSeries(reader, layout);
}

// The files are independent, so they are read side by side, a batch of as many as the threads at a time,
// and the threads left over read parts of large files. The first bad file in command-line order is the
// one reported.
std::vector<CSeries> ReadArrays(const COptions& options, const CTextSource& readText, CProgress& progress) {
    const unsigned threads = ThreadCount(options.threads);
    const std::size_t batch = std::min<std::size_t>(threads, std::max<std::size_t>(1, options.inputs.size()));
    const auto partsPerFile = static_cast<unsigned>(std::max<std::size_t>(1, threads / batch));
    std::vector<CSeries> arrays;
    if (threads == 1) {
        for (const CInput& input : options.inputs) {
            arrays.push_back(ReadArray(input, options, readText, 1, progress));
        }
        return arrays;
    }
    for (std::size_t first = 0; first < options.inputs.size(); first += batch) {
        std::vector<std::future<CSeries>> reading;
        for (std::size_t i = first; i < std::min(first + batch, options.inputs.size()); ++i) {
            reading.push_back(std::async(std::launch::async, ReadArray, std::cref(options.inputs[i]),
                                         std::cref(options), std::cref(readText), partsPerFile,
                                         std::ref(progress)));
        }
        for (std::future<CSeries>& array : reading) {
            arrays.push_back(array.get());
        }
    }
    return arrays;
}

// What the merge shows for a point a series lacks under the rule, as the library makes it.
QUIL::Variant MissingPointCell(QUIL::Tools::TypeNull rule) {
    switch (rule) {
        case QUIL::Tools::NullZero:
            return QUIL::Variant(L"0");
        case QUIL::Tools::NullNA:
            return QUIL::Variant(L"#N/A");
        case QUIL::Tools::NullNoData:
            return QUIL::Variant(L"#N/A ND");
        case QUIL::Tools::NullBlank:
        case QUIL::Tools::NullCommonDatesOnly:
        case QUIL::Tools::NullPreviousValue:
        case QUIL::Tools::NullNextValue:
            break;
    }
    return QUIL::Variant();
}

// The library takes only series with a row below their header rows. A series of header rows alone gets
// one row that shows what a missing point shows, at a date another series has, so that it adds no date
// of its own; its columns then read as those of a series without points. With no such date, or when only
// the dates common to all series count (none, with a series without points), the row's date is NaN,
// which ends a merge by date before its first row: the header rows alone. Side by side, where dates
// play no part, the row is empty.
void GivePointlessSeriesARow(CInputs& inputs, const COptions& options) {
    const auto column = static_cast<std::size_t>(options.dateColumn);
    // NaN unless a series has points and every date counts.
    double sharedDate = std::numeric_limits<double>::quiet_NaN();
    for (const int id : inputs.seriesIds) {
        const CSeries& series = inputs.arrays[static_cast<std::size_t>(id)];
        if (series.hasPoints && options.fill != QUIL::Tools::NullCommonDatesOnly) {
            const double oldest =
                QUIL::CellAt(*QUIL::RowAt(*series.table, series.titles.size()), column).date;
            sharedDate = std::isnan(sharedDate) ? oldest : std::min(sharedDate, oldest);
        }
    }
    for (const int id : inputs.seriesIds) {
        CSeries& series = inputs.arrays[static_cast<std::size_t>(id)];
        if (series.hasPoints) {
            continue;
        }
        const std::size_t width = series.table->front()->size();
        auto row = std::make_shared<std::vector<QUIL::Variant>>(width);
        if (options.mergeByDate) {
            const QUIL::Variant missing = MissingPointCell(options.fill);
            for (QUIL::Variant& cell : *row) {
                cell = missing;
            }
            (*row)[column] = QUIL::Variant(sharedDate, VT_DATE);  // the reader checked the header's width
        }
        series.table->push_back(std::move(row));
    }
}

// Side by side, every series brings its date column; leaving the dates out means leaving all of them
// out, from the header rows too, so that the titles stay above their columns.
void DropDateColumns(CInputs& inputs, std::size_t column) {
    for (const int id : inputs.seriesIds) {
        for (QUIL::Row& row : *inputs.arrays[static_cast<std::size_t>(id)].table) {
            if (column < row->size()) {
                row->erase(row->begin() + static_cast<std::ptrdiff_t>(column));
            }
        }
    }
}

void PrepareTitles(CInputs& inputs, const COptions& options) {
    const auto column = static_cast<std::size_t>(options.dateColumn);
    std::vector<const CSeries*> series;
    for (std::size_t s = 0; s < inputs.seriesIds.size(); ++s) {
        CSeries& one = inputs.arrays[static_cast<std::size_t>(inputs.seriesIds[s])];
        if (!options.prefixes.empty()) {
            PrefixTitles(one, options.prefixes[s], column);
        }
        series.push_back(&one);
    }
    CheckTitlesDiffer(series, column);
}

CInputs ReadInputs(const COptions& options, const CTextSource& readText, CProgress& progress) {
    CInputs inputs;
    progress.Stage("reading", 0);
    inputs.arrays = ReadArrays(options, readText, progress);
    for (std::size_t id = 0; id < options.inputs.size(); ++id) {
        if (!options.inputs[id].isErrorData) {
            inputs.seriesIds.push_back(static_cast<int>(id));
        }
    }
    PrepareTitles(inputs, options);
    if (!options.liveFile.empty()) {
        const std::string text = readText(options.liveFile);
        CCsvReader reader(text, options.liveFile, DialectFor(options.liveFile, text, options, false));
        inputs.live = ReadLivePoints(reader, SeriesWidths(inputs), options.dateColumn, options.dates);
    }
    inputs.calendar = ReadCalendar(options, readText);
    GivePointlessSeriesARow(inputs, options);
    if (!options.mergeByDate && options.noDateColumn) {
        DropDateColumns(inputs, static_cast<std::size_t>(options.dateColumn));
    }
    return inputs;
}

// Gap filling fills every day up to the point's own day included, and the point follows that filled row:
// the series would show the day twice. The point is what the day holds, so the filled row goes.
void DropFilledRowOfThePointsDay(std::deque<QUIL::Row>& rows, const QUIL::Row& point, int dateColumn) {
    if (rows.size() < 2 || rows.back() != point) {
        return;  // the row limit refused the point
    }
    const auto column = static_cast<std::size_t>(dateColumn);
    const QUIL::Variant& filled = QUIL::CellAt(*rows[rows.size() - 2], column);
    const QUIL::Variant& own = QUIL::CellAt(*point, column);
    if (filled.vt == VT_DATE && own.vt == VT_DATE && filled.date == own.date) {
        rows.erase(rows.end() - 2);
    }
}

bool IsForNewestDate(const CLivePoint& point, const QUIL::RowTable& rows, int dateColumn) {
    const auto column = static_cast<std::size_t>(dateColumn);
    if (rows->empty() || column >= rows->back()->size()) {
        return false;
    }
    const QUIL::Variant& newest = QUIL::CellAt(*rows->back(), column);
    return newest.vt == VT_DATE && newest.date == QUIL::CellAt(*point.row, column).date;
}

// Gap filling fills the days a whole number of days after the series' newest row up to the point's date,
// and where that reaches the point's date itself the point would follow the filled row of its own day.
// Such a point goes in through a stand-in dated the day before: its gap filling fills the days before the
// point's alone, and the point then replaces it, so that the series changes only through the merger and
// the next merge refreshes what changed. The stand-in carries the point's cells, which the next-value rule
// copies. Where its date would change what the filling makes (a row limit trimming the filled rows, the
// next value carried under a maximum age counted from the point) this declines, and the filled row of the
// point's day is dropped instead: the next merge is then a full one.
bool AddThroughStandIn(CLumvarElementMerger& merger, int id, const std::deque<QUIL::Row>& rows,
                       QUIL::Row& row, const COptions& options, CHolidayCalendar* calendar) {
    if (rows.empty() || options.rowLimit > 0) {
        return false;
    }
    const auto column = static_cast<std::size_t>(options.dateColumn);
    const QUIL::Variant& newest = QUIL::CellAt(*rows.back(), column);
    const QUIL::Variant& own = QUIL::CellAt(*row, column);
    const double days = own.date - newest.date;
    QUIL::Tools::TypeNull rule = options.fill;
    merger.GetSeriesFillRule(id, rule);
    if (newest.vt != VT_DATE || own.vt != VT_DATE || days < 1.0 || days != std::floor(days) ||
        newest.date + days != own.date || (rule == QUIL::Tools::NullNextValue && options.maxAge)) {
        return false;
    }
    QUIL::Row standIn = std::make_shared<std::vector<QUIL::Variant>>(*row);
    (*standIn)[column] = QUIL::Variant(own.date - 1.0, VT_DATE);
    Require(merger.AddRow(standIn, id, true, calendar != nullptr, nullptr, calendar), "AddRow");
    Require(merger.UpdateLastRow(row, id), "UpdateLastRow");
    return true;
}

void ApplyLivePoint(CLumvarElementMerger& merger, CInputs& inputs, const CLivePoint& point,
                    const COptions& options) {
    const int id = inputs.seriesIds[point.series];
    const QUIL::RowTable& rows = inputs.arrays[static_cast<std::size_t>(id)].table;
    const bool replacesNewest =
        options.updateLast || (options.updateSameDate && IsForNewestDate(point, rows, options.dateColumn));
    CheckLivePointDate(point, rows, options.dateColumn, replacesNewest);
    QUIL::Row row = point.row;
    if (replacesNewest) {
        Require(merger.UpdateLastRow(row, id), "UpdateLastRow");
        return;
    }
    CHolidayCalendar* calendar = inputs.calendar ? &*inputs.calendar : nullptr;
    if (options.fillGaps) {
        CheckLivePointGap(point, rows, options.dateColumn, calendar, options.maxGapRows);
        if (AddThroughStandIn(merger, id, *rows, row, options, calendar)) {
            return;
        }
    }
    Require(merger.AddRow(row, id, options.fillGaps, calendar != nullptr, nullptr, calendar), "AddRow");
    if (options.fillGaps) {
        DropFilledRowOfThePointsDay(*rows, row, options.dateColumn);
    }
}

bool AnySeriesHasPoints(const CInputs& inputs) {
    return std::any_of(inputs.seriesIds.begin(), inputs.seriesIds.end(),
                       [&inputs](int id) { return inputs.arrays[static_cast<std::size_t>(id)].hasPoints; });
}

}  // namespace

CCsvDialect DialectFor(const std::string& path, std::string_view text, const COptions& options,
                       bool keepBlankLines) {
    CCsvDialect dialect;
    dialect.delimiter = DelimiterFor(path, text, options);
    dialect.comment = options.comment;
    dialect.skipBlankLines = !keepBlankLines;
    return dialect;
}

std::optional<CHolidayCalendar> ReadCalendar(const COptions& options, const CTextSource& readText) {
    if (!options.skipWeekends && options.holidaysFile.empty() &&
        !(options.maxAge && options.maxAge->businessDays)) {
        return std::nullopt;
    }
    std::vector<double> holidays;
    if (!options.holidaysFile.empty()) {
        const std::string text = readText(options.holidaysFile);
        CCsvReader reader(text, options.holidaysFile, DialectFor(options.holidaysFile, text, options, false));
        holidays = ReadHolidayDates(reader, options.dates);
    }
    return CHolidayCalendar(options.skipWeekends, std::move(holidays));
}

void ApplyFillSettings(CLumvarElementMerger& merger, const COptions& options, CHolidayCalendar* calendar) {
    for (const CSeriesFill& fill : options.seriesFills) {
        Require(merger.SetSeriesFillRule(fill.id, fill.rule), "SetSeriesFillRule");
    }
    if (!options.maxAge) {
        return;
    }
    if (options.maxAge->businessDays) {
        Require(merger.SetMaxFillAgeInBusinessDays(static_cast<int>(options.maxAge->limit),
                                                   options.beyondMaxAge, nullptr, calendar),
                "SetMaxFillAgeInBusinessDays");
    } else {
        Require(merger.SetMaxFillAge(options.maxAge->limit, options.beyondMaxAge), "SetMaxFillAge");
    }
}

CLibraryRefusal::CLibraryRefusal(const std::string& call, HRESULT result, const std::string& hint)
    : std::runtime_error(call + " returned " + ResultName(result) + hint) {}

// Everything a merge that goes on taking live points keeps between them. The inputs outlive the merger,
// which holds their tables.
struct CLiveMerge::CState {
    explicit CState(const COptions& merging)
        : options(merging),
          progress(!merging.quiet),
          merger(options.fill, options.mergeByDate, options.dateColumn, options.ascending, options.keepOldest,
                 options.rowLimit, options.headerRows, options.blankDateTitle,
                 options.noDateColumn && options.mergeByDate) {}  // side by side the tool drops the dates

    COptions options;
    CProgress progress;  // shown on a terminal while the first merge is made
    CInputs inputs;
    CLumvarElementMerger merger;
    QUIL::RowTable merged;
};

CLiveMerge::CLiveMerge(const COptions& options, const CTextSource& readText, bool morePointsToCome)
    : m_state(std::make_unique<CState>(options)) {
    QUIL::SetMergeThreads(options.threads);
    CInputs& inputs = m_state->inputs;
    CLumvarElementMerger& merger = m_state->merger;
    inputs = ReadInputs(options, readText, m_state->progress);
    m_state->progress.Stage("merging", 0);
    for (std::size_t id = 0; id < inputs.arrays.size(); ++id) {
        Require(
            merger.AddArray(inputs.arrays[id].table, static_cast<int>(id), options.inputs[id].isErrorData),
            "AddArray");
    }
    ApplyFillSettings(merger, options, inputs.calendar ? &*inputs.calendar : nullptr);
    // The merge after the live points refreshes what this one records.
    merger.SetIncrementalRefresh(!inputs.live.empty() || morePointsToCome);
    Require(merger.Merge(m_state->merged), "Merge");
    if (!inputs.live.empty()) {
        ApplyLivePoints(inputs.live);
    }
}

CLiveMerge::~CLiveMerge() = default;

void CLiveMerge::ApplyLivePoints(const std::vector<CLivePoint>& points) {
    for (const CLivePoint& point : points) {
        ApplyLivePoint(m_state->merger, m_state->inputs, point, m_state->options);
    }
    Require(m_state->merger.Merge(m_state->merged), "Merge");
}

void CLiveMerge::AddLivePoints(std::string_view liveText, std::size_t from) {
    const COptions& options = m_state->options;
    const CCsvReader whole(liveText, options.liveFile,
                           DialectFor(options.liveFile, liveText, options, false));
    CCsvReader reader = whole.Part(from, liveText.size());
    ApplyLivePoints(ReadLivePoints(reader, SeriesWidths(m_state->inputs), options.dateColumn, options.dates));
}

QUIL::RowTable CLiveMerge::Table() const {
    return Finished(std::make_shared<std::deque<QUIL::Row>>(*m_state->merged));
}

QUIL::RowTable CLiveMerge::Release() {
    // The merger empties its destination table when it goes: the rows move out of it first.
    return Finished(std::make_shared<std::deque<QUIL::Row>>(std::move(*m_state->merged)));
}

QUIL::RowTable CLiveMerge::Finished(QUIL::RowTable table) const {
    const CInputs& inputs = m_state->inputs;
    const bool onlyPlaceholders = !m_state->options.mergeByDate && !AnySeriesHasPoints(inputs) &&
                                  inputs.seriesIds.size() == inputs.arrays.size();
    if (onlyPlaceholders) {
        // Side by side, the rows given to series without points are the only rows: none is left.
        table->resize(std::min(table->size(), static_cast<std::size_t>(m_state->options.headerRows)));
    }
    return table;
}

QUIL::RowTable RunMerge(const COptions& options, const CTextSource& readText) {
    return CLiveMerge(options, readText).Release();
}

}  // namespace elmerge
