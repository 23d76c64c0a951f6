// Merging by date in windows of dates, so that memory does not grow with the files: each window of dates
// gets the rows of every series that fall in it, is merged by CLumvarElementMerger and written before
// the next ones are.
//
//   if (CanMergeInWindows(options)) {
//       COutputFile output(options.outputFile);
//       if (WriteWindowedMerge(options, output)) { output.Commit(); return; }
//   }
//   ... the whole merge
//
// A window's merge gets the rows of every series that fall in it, the header rows, and each series' last
// row before the window and first after it (what the previous and next values, and their ages, come
// from), and keeps the rows of its own dates: the table is the whole merge's, byte for byte. A table
// oldest first is cut into windows as the files are read, once (streamed_windows.h); newest first, or
// with a row limit that keeps the rows at its end, the files are checked and marked first and the
// windows read from the marks (indexed_windows.h).
#ifndef ELMERGE_WINDOWED_MERGE_H
#define ELMERGE_WINDOWED_MERGE_H

#include "options.h"
#include "output/text_output.h"

namespace elmerge {

// Whether the options leave a table that windows can give: a merge by date of CSV files into CSV, without
// error arrays, live points or leaving the dates out; of compressed files only for a table oldest first
// (without a limit that keeps the newest rows), which is cut from the files as they are read.
bool CanMergeInWindows(const COptions& options);

// Writes the merged table to output. False, with nothing written, when the inputs need the whole merge:
// one that is not a regular file, is newest first, has no points, or starts with anything the whole
// reading reports as an error. Throws CInputError for a fault the whole reading reports that comes to
// light once windows may have been written (with the whole merge's message), or when a file changes while
// it is read; COutputError and CLibraryRefusal.
bool WriteWindowedMerge(const COptions& options, ITextOutput& output);

}  // namespace elmerge

#endif  // ELMERGE_WINDOWED_MERGE_H
