// One elmerge run: reads and checks the inputs, lets the library's CLumvarElementMerger merge them,
// applies the live points and merges again.
//
//   QUIL::RowTable merged = RunMerge(options, ReadWholeFile);
//
// All merging is the library's; the tool reads, checks, registers and calls.
#ifndef ELMERGE_MERGE_JOB_H
#define ELMERGE_MERGE_JOB_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "input/calendar.h"
#include "input/csv_reader.h"
#include "options.h"
#include "quil/lumvar_element_merger.h"
#include "quil/platform.h"
#include "quil/table.h"

namespace elmerge {

// Gives the text of the named input (a file name, or a name of the built-in demo data).
using CTextSource = std::function<std::string(const std::string& name)>;

// The library answered a call with a result other than S_OK.
class CLibraryRefusal : public std::runtime_error {
public:
    CLibraryRefusal(const std::string& call, HRESULT result, const std::string& hint);
};

// The merged table, header rows first. Throws CInputError for a bad input (before anything is merged,
// except a live point that would put its series out of date order) and CLibraryRefusal.
QUIL::RowTable RunMerge(const COptions& options, const CTextSource& readText);

// How the named file, of this text (its start is enough), is read. Blank lines in an error array are its
// empty rows, kept in place.
CCsvDialect DialectFor(const std::string& path, std::string_view text, const COptions& options,
                       bool keepBlankLines);

// The calendar of business days the options call for, with the holidays file read; nothing when none.
std::optional<CHolidayCalendar> ReadCalendar(const COptions& options, const CTextSource& readText);

// The series' own fill rules and the age a value is carried; business days are those of the calendar.
void ApplyFillSettings(QUIL::DataProvider::Instrument::CLumvarElementMerger& merger, const COptions& options,
                       CHolidayCalendar* calendar);

struct CLivePoint;

// A merge that goes on taking live points, as a live table needs: RunMerge's merge when made (with the
// points of options.liveFile as readText gives it then), then the points of each further batch of lines.
//
//   CLiveMerge live(options, readText, /*morePointsToCome=*/true);
//   live.AddLivePoints(liveText, seen);  // the live file's lines from offset seen on
//   QUIL::RowTable table = live.Table();
class CLiveMerge {
public:
    // Throws as RunMerge does.
    CLiveMerge(const COptions& options, const CTextSource& readText, bool morePointsToCome = false);
    ~CLiveMerge();
    CLiveMerge(const CLiveMerge&) = delete;
    CLiveMerge& operator=(const CLiveMerge&) = delete;

    // Applies the points of the lines of liveText (the whole live file, for the line numbers of messages)
    // from offset from on, and merges again. Throws CInputError for a bad line, before any point of the
    // batch is applied unless a point would put its series out of date order, and CLibraryRefusal.
    void AddLivePoints(std::string_view liveText, std::size_t from);

    // The merged table as it stands; its rows are the merge's own, to read before the next batch.
    QUIL::RowTable Table() const;
    // The merged table moved out: the merge takes no further points.
    QUIL::RowTable Release();

private:
    struct CState;
    void ApplyLivePoints(const std::vector<CLivePoint>& points);
    QUIL::RowTable Finished(QUIL::RowTable table) const;

    std::unique_ptr<CState> m_state;
};

}  // namespace elmerge

#endif  // ELMERGE_MERGE_JOB_H
