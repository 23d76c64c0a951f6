#include "merge/streamed_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "input/field_cells.h"
#include "input/input_error.h"
#include "input/read_file.h"
#include "input/record_stream.h"
#include "input/series_file.h"
#include "merge/merge_job.h"
#include "merge/task_pool.h"
#include "processors.h"
#include "progress.h"

namespace elmerge {
namespace {

// A file is parsed in pieces of this many bytes, each by a task of its own. ELMERGE_PIECE_BYTES sets
// it, for tests of pieces that start inside quoted fields.
constexpr std::size_t kPieceBytes = 1 << 18;
// The block a piece reads holds this much after the piece, so that the record after it is in it too.
constexpr std::size_t kPieceMargin = 1 << 12;

std::size_t PieceBytes() {
    const char* set = std::getenv("ELMERGE_PIECE_BYTES");
    const long bytes = set != nullptr ? std::strtol(set, nullptr, 10) : 0;
    return bytes > 0 ? static_cast<std::size_t>(bytes) : kPieceBytes;
}

// A row the whole reading reports as a fault was found.
struct CFault {};

// The dated rows of the records that start from `begin` up to `end` in a file, as one task read them.
// A piece whose begin is not where a record starts (a line break inside a quoted field) reads other
// records than the whole reading: its first record then starts elsewhere than where the piece before
// found the next one.
struct CPiece {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<QUIL::Row> rows;
    std::optional<std::uint64_t> first;  // where its first record starts
    std::uint64_t next = 0;              // where the first record from end on starts; the file's size
    bool bFault = false;                 // a row or text that the whole reading would report
    bool bLast = false;                  // of a file read from its start on: the end came
};

double DateOf(const QUIL::Row& row, std::size_t column) {
    return QUIL::CellAt(*row, column).date;
}

// The first place from offset on where a line starts (offset itself after a line break), or the end.
std::uint64_t LineStartFrom(const CInputFile& file, std::uint64_t offset) {
    char block[4096];
    for (std::uint64_t at = offset - 1; at < file.Size();) {
        const std::size_t got = file.ReadAt(at, block, sizeof block);
        if (got == 0) {
            break;
        }
        if (const void* lineFeed = std::memchr(block, '\n', got)) {
            return at + static_cast<std::size_t>(static_cast<const char*>(lineFeed) - block) + 1;
        }
        at += got;
    }
    return file.Size();
}

// Adds the record's row to the piece; false, with the piece marked, for a row the whole reading reports.
bool TakeRecord(CPiece& piece, const CCsvRecord& record, const CSeriesStart& start, const COptions& options) {
    const auto column = static_cast<std::size_t>(options.dateColumn);
    const std::optional<double> date =
        record.fields.size() == start.width ? options.dates.Parse(record.fields[column].text) : std::nullopt;
    if (!date || (!piece.rows.empty() && *date <= DateOf(piece.rows.back(), column))) {
        piece.bFault = true;
        return false;
    }
    piece.rows.push_back(DatedValueRow(record.fields, column, *date));
    return true;
}

CPiece ReadPiece(const CSeriesStart& start, const COptions& options, std::uint64_t begin, std::uint64_t end) {
    CPiece piece;
    piece.begin = begin;
    piece.end = end;
    piece.next = start.file->Size();
    try {
        CRecordStream stream(*start.file, start.dialect, begin,
                             static_cast<std::size_t>(std::max(end, begin) - begin) + kPieceMargin);
        CCsvRecord record;
        while (stream.Next(record)) {
            if (stream.RecordOffset() >= end) {
                piece.next = stream.RecordOffset();
                break;
            }
            if (!piece.first) {
                piece.first = stream.RecordOffset();
            }
            if (!TakeRecord(piece, record, start, options)) {
                return piece;
            }
        }
    } catch (const CInputError&) {
        piece.bFault = true;
    }
    return piece;
}

// The next piece of a file read from its start on (a compressed one): the records of about bytes of
// text.
CPiece ReadOn(CRecordStream& stream, const CSeriesStart& start, const COptions& options, std::size_t bytes) {
    CPiece piece;
    try {
        CCsvRecord record;
        while (stream.Next(record)) {
            if (!piece.first) {
                piece.first = stream.RecordOffset();
            }
            if (!TakeRecord(piece, record, start, options)) {
                return piece;
            }
            if (stream.RecordOffset() - *piece.first >= bytes) {
                return piece;
            }
        }
        piece.bLast = true;
    } catch (const CInputError&) {
        piece.bFault = true;
    }
    return piece;
}

// One series' rows on their way to the windows: pieces being read, rows read and not yet in a window,
// and the last row of the windows before.
struct CFeed {
    const CSeriesStart* start = nullptr;
    std::unique_ptr<CRecordStream> sequential;  // a compressed file's records, read by one piece at a time
    std::uint64_t pieces = 0;     // of a file read at offsets; of a compressed one, 1 + those read
    std::uint64_t submitted = 0;  // pieces given to the pool
    std::deque<std::future<CPiece>> reading;
    std::uint64_t expected = 0;  // where the next piece's first record starts
    std::deque<QUIL::Row> rows;
    QUIL::Row before;  // a copy of the last row the windows took, for the next window
    std::optional<double> lastDate;

    bool Done() const { return submitted == pieces && reading.empty(); }
};

class CWindowStream {
public:
    CWindowStream(const std::vector<CSeriesStart>& starts, const COptions& options,
                  const std::optional<CHolidayCalendar>& calendar, CProgress& progress)
        : m_options(options),
          m_calendar(calendar),
          m_progress(progress),
          m_column(static_cast<std::size_t>(options.dateColumn)),
          m_windowRows(WindowRows(starts.size())),
          m_pieceBytes(PieceBytes()),
          m_threads(ThreadCount(options.threads)),
          // Enough pieces ahead to keep the threads busy, and no more: they are what memory holds.
          m_piecesAhead(1 + m_threads / starts.size()),
          m_feeds(starts.size()),
          m_pool(m_threads) {
        for (std::size_t s = 0; s < starts.size(); ++s) {
            CFeed& feed = m_feeds[s];
            feed.start = &starts[s];
            feed.expected = starts[s].firstRow;
            if (starts[s].text) {
                feed.sequential = std::make_unique<CRecordStream>(*starts[s].text, starts[s].dialect,
                                                                  starts[s].firstRow, m_pieceBytes);
                feed.pieces = 1;
                continue;
            }
            const std::uint64_t bytes = starts[s].file->Size() - starts[s].firstRow;
            feed.pieces = std::max<std::uint64_t>(1, (bytes + m_pieceBytes - 1) / m_pieceBytes);
        }
    }

    // Writes every window in turn; throws CFault.
    void WriteAll(ITextOutput& output) {
        std::deque<std::future<std::string>> merging;
        while (FillFeeds()) {
            if (merging.size() >= m_threads) {
                Write(output, merging);
            }
            const CWindow window = NextWindow();
            std::vector<QUIL::RowTable> tables = TakeWindow(window);
            const bool first = m_windows++ == 0;
            merging.push_back(m_pool.Submit(
                [this, window, first, tables = std::move(tables)]() mutable {
                    CWindowTable table = MergeWindow(std::move(tables), window, m_options, m_calendar);
                    return FormatRows(first ? std::move(table.headers) : std::vector<QUIL::Row>{},
                                      std::move(table.rows), m_options);
                },
                true));  // before pieces read ahead: the output waits for it
        }
        while (!merging.empty()) {
            Write(output, merging);
        }
    }

    // The first rows of the table up to the row limit; every row is read all the same, for its faults.
    void WriteLimited(ITextOutput& output) {
        const auto limit = static_cast<std::size_t>(m_options.rowLimit);
        std::vector<QUIL::Row> headers;
        std::deque<QUIL::Row> kept;
        while (FillFeeds()) {
            const CWindow window = NextWindow();
            std::vector<QUIL::RowTable> tables = TakeWindow(window);
            const bool first = m_windows++ == 0;
            if (kept.size() < limit) {
                CWindowTable table = MergeWindow(std::move(tables), window, m_options, m_calendar);
                if (first) {
                    headers = std::move(table.headers);
                }
                kept.insert(kept.end(), table.rows.begin(), table.rows.end());
            }
        }
        kept.resize(std::min(kept.size(), limit));
        output.Write(FormatRows(std::move(headers), std::move(kept), m_options));
    }

private:
    void Write(ITextOutput& output, std::deque<std::future<std::string>>& merging) {
        output.Write(merging.front().get());
        merging.pop_front();
    }

    void Submit(CFeed& feed) {
        if (feed.sequential) {
            if (feed.submitted < feed.pieces && feed.reading.empty()) {  // one at a time, in turn
                ++feed.submitted;
                feed.reading.push_back(m_pool.Submit([this, &feed] {
                    return ReadOn(*feed.sequential, *feed.start, m_options, m_pieceBytes);
                }));
            }
            return;
        }
        while (feed.submitted < feed.pieces && feed.reading.size() < m_piecesAhead) {
            const CSeriesStart& start = *feed.start;
            const std::uint64_t piece = feed.submitted++;
            feed.reading.push_back(m_pool.Submit([this, &start, piece] {
                const auto at = [&](std::uint64_t p) {
                    return p == 0 ? start.firstRow
                                  : LineStartFrom(*start.file, start.firstRow + p * m_pieceBytes);
                };
                return ReadPiece(start, m_options, at(piece), at(piece + 1));
            }));
        }
    }

    // The next piece's rows added to the feed's; throws CFault.
    void Take(CFeed& feed) {
        CPiece piece = feed.reading.front().get();
        feed.reading.pop_front();
        if (feed.sequential) {
            feed.pieces += piece.bLast ? 0 : 1;
        } else {
            CheckStart(feed, piece);
        }
        if (piece.bFault || (feed.lastDate && !piece.rows.empty() &&
                             DateOf(piece.rows.front(), m_column) <= *feed.lastDate)) {
            throw CFault{};
        }
        Submit(feed);
        if (!piece.rows.empty()) {
            feed.lastDate = DateOf(piece.rows.back(), m_column);
        }
        std::move(piece.rows.begin(), piece.rows.end(), std::back_inserter(feed.rows));
    }

    // A piece that started inside a record reads what the whole reading does not: it is read again from
    // where the piece before found the next record.
    void CheckStart(CFeed& feed, CPiece& piece) {
        const bool startsWell =
            piece.begin == feed.expected ||
            (piece.first ? *piece.first == feed.expected : !piece.bFault && piece.next == feed.expected);
        if (!startsWell) {
            piece = ReadPiece(*feed.start, m_options, feed.expected, piece.end);
        }
        m_progress.Done() += piece.next - feed.expected;
        feed.expected = piece.next;
    }

    // Reads until every feed holds a window's rows and one more, or has no more. False at the end.
    bool FillFeeds() {
        bool more = false;
        for (CFeed& feed : m_feeds) {
            Submit(feed);
            while (feed.rows.size() <= m_windowRows && !feed.Done()) {
                Take(feed);
            }
            more = more || !feed.rows.empty();
        }
        return more;
    }

    // Up to the date where the first feed to reach it has its window's rows: none has more.
    CWindow NextWindow() const {
        CWindow window;
        window.after = m_upTo;
        for (const CFeed& feed : m_feeds) {
            if (feed.rows.size() > m_windowRows) {
                window.upTo = std::min(window.upTo, DateOf(feed.rows[m_windowRows - 1], m_column));
            }
        }
        return window;
    }

    // Each series' table for the window: its header rows, its last row before the window, its rows in it
    // (taken from the feed) and its first row after. The rows on either side are copies, which no other
    // window's merge touches.
    std::vector<QUIL::RowTable> TakeWindow(const CWindow& window) {
        std::vector<QUIL::RowTable> tables;
        for (CFeed& feed : m_feeds) {
            QUIL::RowTable table = feed.start->HeaderTable();
            QUIL::Row before = std::move(feed.before);
            if (before) {
                table->push_back(before);
            }
            const std::size_t had = table->size();
            while (!feed.rows.empty() && DateOf(feed.rows.front(), m_column) <= window.upTo) {
                table->push_back(std::move(feed.rows.front()));
                feed.rows.pop_front();
            }
            const QUIL::Row& last = table->size() > had ? table->back() : before;
            if (last) {
                feed.before = std::make_shared<std::vector<QUIL::Variant>>(*last);
            }
            if (!feed.rows.empty()) {
                table->push_back(std::make_shared<std::vector<QUIL::Variant>>(*feed.rows.front()));
            }
            tables.push_back(std::move(table));
        }
        m_upTo = window.upTo;
        return tables;
    }

    const COptions& m_options;
    const std::optional<CHolidayCalendar>& m_calendar;
    CProgress& m_progress;
    const std::size_t m_column;
    const std::size_t m_windowRows;
    const std::size_t m_pieceBytes;
    const unsigned m_threads;
    const std::size_t m_piecesAhead;
    std::vector<CFeed> m_feeds;
    double m_upTo = -std::numeric_limits<double>::infinity();  // where the last window ended
    std::size_t m_windows = 0;
    CTaskPool m_pool;  // last: its tasks refer to the members above
};

// The fault the whole reading reports. The rows of the windows before the fault may be written: the
// run fails all the same.
[[noreturn]] void ReportFault(const std::vector<CSeriesStart>& starts, const COptions& options) {
    CheckUnchanged(starts);
    RunMerge(options, ReadWholeFile);
    throw std::runtime_error("a row the whole reading takes was refused by the windows");
}

}  // namespace

bool CanStreamWindows(const COptions& options) {
    return options.ascending && (options.rowLimit <= 0 || options.keepOldest);
}

void WriteStreamedWindows(const std::vector<CSeriesStart>& starts, const COptions& options,
                          const std::optional<CHolidayCalendar>& calendar, ITextOutput& output) {
    bool faulty = false;
    {
        CProgress progress(!options.quiet);
        std::uint64_t bytes = 0;
        for (const CSeriesStart& start : starts) {
            bytes +=
                start.text ? 0 : start.file->Size() - start.firstRow;  // a compressed file's text: unknown
        }
        progress.Stage(options.rowLimit > 0 ? "merging" : "merging and writing", bytes);
        try {
            CWindowStream stream(starts, options, calendar, progress);
            if (options.rowLimit > 0) {
                stream.WriteLimited(output);
            } else {
                stream.WriteAll(output);
            }
        } catch (const CFault&) {
            faulty = true;
        }
    }
    if (faulty) {
        ReportFault(starts, options);  // the whole reading shows its own progress
    }
    CheckUnchanged(starts);
}

}  // namespace elmerge
