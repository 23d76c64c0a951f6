#include "merge_job.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "calendar.h"
#include "csv_reader.h"
#include "live_file.h"
#include "quil/lumvar_element_merger.h"
#include "series_file.h"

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
    std::vector<QUIL::RowTable> arrays;  // in command-line order, each registered under its index
    std::vector<int> seriesIds;          // the registration id of each series, in order
    std::vector<CLivePoint> live;
    std::optional<CHolidayCalendar> calendar;
};

// The number of fields of each series' rows, 0 for a series without rows.
std::vector<std::size_t> SeriesWidths(const CInputs& inputs) {
    std::vector<std::size_t> widths;
    for (const int id : inputs.seriesIds) {
        const std::deque<QUIL::Row>& rows = *inputs.arrays[static_cast<std::size_t>(id)];
        widths.push_back(rows.empty() ? 0 : rows.front()->size());
    }
    return widths;
}

QUIL::RowTable ReadArray(const CInput& input, const COptions& options, const CTextSource& readText) {
    const std::string text = readText(input.path);
    CCsvReader reader(text, input.path);
    return input.isErrorData ? ReadErrorArray(reader)
                             : ReadSeries(reader, {options.headerRows, options.dateColumn});
}

// The files are independent, so they are read side by side, a batch of as many as the machine runs at
// once at a time. The first bad file in command-line order is the one reported.
std::vector<QUIL::RowTable> ReadArrays(const COptions& options, const CTextSource& readText) {
    const std::size_t batch = std::max(1u, std::thread::hardware_concurrency());
    std::vector<QUIL::RowTable> arrays;
    for (std::size_t first = 0; first < options.inputs.size(); first += batch) {
        std::vector<std::future<QUIL::RowTable>> reading;
        for (std::size_t i = first; i < std::min(first + batch, options.inputs.size()); ++i) {
            reading.push_back(std::async(std::launch::async, ReadArray, std::cref(options.inputs[i]),
                                         std::cref(options), std::cref(readText)));
        }
        for (std::future<QUIL::RowTable>& array : reading) {
            arrays.push_back(array.get());
        }
    }
    return arrays;
}

CInputs ReadInputs(const COptions& options, const CTextSource& readText) {
    CInputs inputs;
    inputs.arrays = ReadArrays(options, readText);
    for (std::size_t id = 0; id < options.inputs.size(); ++id) {
        if (!options.inputs[id].isErrorData) {
            inputs.seriesIds.push_back(static_cast<int>(id));
        }
    }
    if (!options.liveFile.empty()) {
        const std::string text = readText(options.liveFile);
        CCsvReader reader(text, options.liveFile);
        inputs.live = ReadLivePoints(reader, SeriesWidths(inputs), options.dateColumn);
    }
    if (options.skipWeekends || !options.holidaysFile.empty()) {
        std::vector<double> holidays;
        if (!options.holidaysFile.empty()) {
            const std::string text = readText(options.holidaysFile);
            CCsvReader reader(text, options.holidaysFile);
            holidays = ReadHolidayDates(reader);
        }
        inputs.calendar.emplace(options.skipWeekends, std::move(holidays));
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

void ApplyLivePoint(CLumvarElementMerger& merger, CInputs& inputs, const CLivePoint& point,
                    const COptions& options) {
    const int id = inputs.seriesIds[point.series];
    const QUIL::RowTable& rows = inputs.arrays[static_cast<std::size_t>(id)];
    CheckLivePointDate(point, rows, options.dateColumn, options.updateLast);
    QUIL::Row row = point.row;
    if (options.updateLast) {
        Require(merger.UpdateLastRow(row, id), "UpdateLastRow");
        return;
    }
    CHolidayCalendar* calendar = inputs.calendar ? &*inputs.calendar : nullptr;
    Require(merger.AddRow(row, id, options.fillGaps, calendar != nullptr, nullptr, calendar), "AddRow");
    if (options.fillGaps) {
        DropFilledRowOfThePointsDay(*rows, row, options.dateColumn);
    }
}

}  // namespace

CLibraryRefusal::CLibraryRefusal(const std::string& call, HRESULT result, const std::string& hint)
    : std::runtime_error(call + " returned " + ResultName(result) + hint) {}

QUIL::RowTable RunMerge(const COptions& options, const CTextSource& readText) {
    CInputs inputs = ReadInputs(options, readText);
    CLumvarElementMerger merger(options.fill, options.mergeByDate, options.dateColumn, options.ascending,
                                options.keepOldest, options.rowLimit, options.headerRows,
                                options.blankDateTitle, options.noDateColumn);
    merger.SetIncrementalRefresh(!inputs.live.empty());  // the merge after the live points refreshes
    for (std::size_t id = 0; id < inputs.arrays.size(); ++id) {
        Require(merger.AddArray(inputs.arrays[id], static_cast<int>(id), options.inputs[id].isErrorData),
                "AddArray");
    }
    QUIL::RowTable merged;
    Require(merger.Merge(merged), "Merge",
            options.headerRows > 0 ? ": every series needs a row below its header rows (--header-rows " +
                                         std::to_string(options.headerRows) + ")"
                                   : "");
    if (!inputs.live.empty()) {
        for (const CLivePoint& point : inputs.live) {
            ApplyLivePoint(merger, inputs, point, options);
        }
        Require(merger.Merge(merged), "Merge");
    }
    // The merger empties its destination table when it goes; the rows themselves are shared.
    return std::make_shared<std::deque<QUIL::Row>>(*merged);
}

}  // namespace elmerge
