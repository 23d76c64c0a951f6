// Windows of dates read from where marks say, for a table whose first rows are the newest: every file is
// read once to check it and to mark where every so many dated rows start, then each window is read from
// its marks, so that windows can be taken from the end of the dates first. A row limit that keeps the
// rows at the end of the output reads windows from there until it has its rows.
#ifndef ELMERGE_INDEXED_WINDOWS_H
#define ELMERGE_INDEXED_WINDOWS_H

#include <optional>
#include <vector>

#include "input/calendar.h"
#include "merge/window_parts.h"
#include "options.h"
#include "output/text_output.h"

namespace elmerge {

// Writes the merged table to output. Throws CDeclined, with nothing written, when a file holds anything
// the whole reading reports; CInputError when a file changes while it is read, COutputError and
// CLibraryRefusal.
void WriteIndexedWindows(std::vector<CSeriesStart> starts, const COptions& options,
                         const std::optional<CHolidayCalendar>& calendar, ITextOutput& output);

}  // namespace elmerge

#endif  // ELMERGE_INDEXED_WINDOWS_H
