// What the two ways of cutting a merge into windows of dates share: the start of every series file (its
// header rows, titles prefixed and checked, and where its dated rows start), a window's merge by
// CLumvarElementMerger and the text of its rows.
//
//   std::vector<CSeriesStart> starts = OpenSeriesFiles(options);          // CDeclined: the whole merge
//   CWindowTable table = MergeWindow(tables, {after, upTo}, options, calendar);
//   output.Write(FormatRows(std::move(table.headers), std::move(table.rows), options));
#ifndef ELMERGE_WINDOW_PARTS_H
#define ELMERGE_WINDOW_PARTS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/calendar.h"
#include "input/csv_reader.h"
#include "input/decompressed_file.h"
#include "input/input_error.h"
#include "input/record_stream.h"
#include "options.h"
#include "quil/table.h"

namespace elmerge {

// The inputs need the whole merge.
struct CDeclined {};

// The results of work done side by side, once all of it has ended; CDeclined when any part declined or
// met an input error.
template <typename T>
std::vector<T> AllOrDeclined(std::vector<std::future<T>>& work) {
    std::vector<T> results;
    bool declined = false;
    for (std::future<T>& one : work) {
        try {
            results.push_back(one.get());
        } catch (const CDeclined&) {
            declined = true;
        } catch (const CInputError&) {
            declined = true;
        }
    }
    if (declined) {
        throw CDeclined{};
    }
    return results;
}

// Rows of each series a window of so many series holds at most: about as many rows in all, whatever the
// number of series. ELMERGE_WINDOW_ROWS sets it, for tests of small windows.
std::size_t WindowRows(std::size_t series);

// A series file opened, its start read: the header rows, as wide as its dated rows, and the first two
// dated rows oldest first. A compressed file's offsets are those of its text.
struct CSeriesStart {
    std::unique_ptr<CInputFile> file;
    std::unique_ptr<CDecompressedFile> text;  // for a compressed file
    CCsvDialect dialect;
    std::vector<QUIL::Row> headers;  // titles prefixed
    std::size_t width = 0;
    std::uint64_t firstRow = 0;  // where the first dated row starts

    // What the records are read from: the file, or its text decompressed.
    const IRecordSource& Source() const;
    // A new table of copies of the header rows (the merge takes them).
    QUIL::RowTable HeaderTable() const;
};

// Every series of the options, with titles that differ as the whole reading checks. Throws CDeclined when
// one is not a regular file, has no dated row or is newest first, when its start holds anything the whole
// reading reports, or when two titles are the same.
std::vector<CSeriesStart> OpenSeriesFiles(const COptions& options);

// Dates after `after`, up to upTo included.
struct CWindow {
    double after = -std::numeric_limits<double>::infinity();
    double upTo = std::numeric_limits<double>::infinity();
};

// One window's table: its header rows, then its own dated rows in the output's order.
struct CWindowTable {
    std::vector<QUIL::Row> headers;
    std::deque<QUIL::Row> rows;
};

// The merge of the tables (each series' header rows, its last row before the window, its rows in the
// window and its first row after), cut to the window's dates. Throws CLibraryRefusal.
CWindowTable MergeWindow(std::vector<QUIL::RowTable> series, const CWindow& window, const COptions& options,
                         const std::optional<CHolidayCalendar>& calendar);

std::string FormatRows(std::vector<QUIL::Row> headers, std::deque<QUIL::Row> rows, const COptions& options);

[[noreturn]] void ChangedWhileRead(const CInputFile& file);

// Throws CInputError for the first file that changed since it was opened.
void CheckUnchanged(const std::vector<CSeriesStart>& starts);

}  // namespace elmerge

#endif  // ELMERGE_WINDOW_PARTS_H
