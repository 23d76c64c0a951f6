// Windows of dates cut from the files as they are read, for a table whose first rows are the oldest:
// every file is read once, in pieces parsed side by side, each row handed to the window of its date, and
// each window merged and formatted while later pieces are read, then written in turn. Whatever the fill
// rules need from before a window (each series' last row before it) is kept from the window before. A
// compressed file is decompressed as it is read, from its start on: its pieces are read one after the
// other, each while the other files' pieces and the windows' merges go on.
//
// A fault in a file (a row the whole reading reports) may come to light only after earlier windows were
// written: the whole reading then reports it, with the whole merge's message, and the output, replaced
// whole, stays as it was (a descriptor keeps what it took, and the run fails).
#ifndef ELMERGE_STREAMED_WINDOWS_H
#define ELMERGE_STREAMED_WINDOWS_H

#include <optional>
#include <vector>

#include "input/calendar.h"
#include "merge/window_parts.h"
#include "options.h"
#include "output/text_output.h"

namespace elmerge {

// Whether the options' table can be streamed: oldest first, without a row limit or with one that keeps
// the oldest rows.
bool CanStreamWindows(const COptions& options);

// Writes the merged table to output. Throws CInputError for a fault in a file (the whole reading's), or
// when a file changes while it is read, COutputError and CLibraryRefusal.
void WriteStreamedWindows(const std::vector<CSeriesStart>& starts, const COptions& options,
                          const std::optional<CHolidayCalendar>& calendar, ITextOutput& output);

}  // namespace elmerge

#endif  // ELMERGE_STREAMED_WINDOWS_H
