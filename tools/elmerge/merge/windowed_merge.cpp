/*
 * Decides whether a merge can be done in windows of dates and runs it one of two ways.
 * CanMergeInWindows looks at the options alone; WriteWindowedMerge then opens the inputs, reads
 * the holidays and passes both to the streamed or the indexed writer. A false result from either
 * function sends the caller to the whole merge.
 */
#include "merge/windowed_merge.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "input/decompression.h"
#include "input/input_error.h"
#include "input/read_file.h"
#include "merge/indexed_windows.h"
#include "merge/merge_job.h"
#include "merge/streamed_windows.h"
#include "merge/window_parts.h"

namespace elmerge {

bool CanMergeInWindows(const COptions& options) {
    if (!options.mergeByDate || !options.liveFile.empty() || options.noDateColumn ||
        options.format != OutputFormat::Csv || options.demo || options.inputs.empty() ||
        options.inputOrder == InputOrder::NewestFirst) {
        return false;
    }
    // Compressed files are read from their start on: windows are cut from them as they are read.
    const bool compressedToo = CanStreamWindows(options) && CompressedInputAvailable();
    return std::none_of(options.inputs.begin(), options.inputs.end(), [compressedToo](const CInput& input) {
        return input.isErrorData || input.path == kStandardInput ||
               (CompressionOfName(input.path) != Compression::None && !compressedToo);
    });
}

bool WriteWindowedMerge(const COptions& options, ITextOutput& output) {
    std::vector<CSeriesStart> starts;
    std::optional<CHolidayCalendar> calendar;
    try {
        starts = OpenSeriesFiles(options);
        // The whole reading reports a fault of a series before one of the holidays.
        calendar = ReadCalendar(options, ReadWholeFile);
    } catch (const CDeclined&) {
        return false;
    } catch (const CInputError&) {
        return false;
    }
    // Streaming cuts windows while it reads, so from here on there is no return of false: a fault
    // leaves as an exception.
    if (CanStreamWindows(options)) {
        WriteStreamedWindows(starts, options, calendar, output);
        return true;
    }
    // The indexed way can still decline after the starts were accepted, and the caller then falls
    // back to the whole merge.
    try {
        WriteIndexedWindows(std::move(starts), options, calendar, output);
    } catch (const CDeclined&) {
        return false;
    }
    return true;
}

}  // namespace elmerge
