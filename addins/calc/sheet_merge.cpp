/*
 * Turns one formula call into one run of the tool's merge and its outcome into cells. The
 * constructor fixes the state that the const methods share: option words are parsed first, then
 * each series argument becomes a CSV text under a made-up name such as "series 1". The merge asks
 * for its inputs by name, and ReadText answers from those texts, the live text or the disk. Cells,
 * StartLive and AddLive each pass their work to Run, which puts a single message cell in place of
 * the table when the options or the job fail.
 */
#include "sheet_merge.h"

#include <cstdio>
#include <sstream>
#include <string_view>
#include <utility>

#include "input/read_file.h"
#include "option_words.h"
#include "tool_main.h"

namespace elementmerge::calc {
namespace {

// The first line of what the tool reported, without the tool's name.
std::string FirstLine(const std::string& reported) {
    // Without a newline find gives npos, and substr then keeps the whole text.
    std::string line = reported.substr(0, reported.find('\n'));
    const std::string kProgram = "elmerge: ";
    if (line.rfind(kProgram, 0) == 0) {
        line.erase(0, kProgram.size());
    }
    return line;
}

// The cell, from 1, that a character column (from 1) of a CSV line falls in: the commas before it outside
// quotes, plus one.
std::size_t CellOfCharacter(std::string_view line, std::size_t column) {
    std::size_t cell = 1;
    std::size_t characters = 0;
    bool quoted = false;
    for (const char c : line) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
            continue;  // a continuation byte of a UTF-8 character
        }
        // Tested before the character is counted, so a column that points at a comma belongs to
        // the cell the comma ends. In "a,b",5 column 7 is the 5: the comma at 3 is quoted, the one
        // at 6 counts, which gives cell 2. A column past the end gives the last cell.
        if (++characters >= column) {
            break;
        }
        // A doubled quote inside a quoted field flips the state twice and so leaves it as it was.
        quoted = c == '"' ? !quoted : quoted;
        cell += c == ',' && !quoted ? 1 : 0;
    }
    return cell;
}

// The tool tells where a problem is as FILE:LINE:COLUMN, the column in characters of the file's line; in
// a range the line is the row and the column is taken as the cell's.
std::string InCells(const std::string& message, const std::vector<std::string>& names,
                    const std::vector<std::string>& texts) {
    for (std::size_t s = 0; s < names.size(); ++s) {
        // The colon belongs to the match, so that "series 1" is not found in a message about
        // "series 10".
        const std::string start = names[s] + ':';
        std::size_t line = 0;
        std::size_t column = 0;
        int used = 0;
        // %n is not counted in sscanf's result, so 2 is also returned when the last colon is
        // missing; used is then still 0 and tells the two apart.
        if (message.rfind(start, 0) != 0 ||
            std::sscanf(message.c_str() + start.size(), "%zu:%zu:%n", &line, &column, &used) != 2 ||
            used == 0) {
            continue;
        }
        std::string_view text = texts[s];
        for (std::size_t l = 1; l < line && text.find('\n') != std::string_view::npos; ++l) {
            text.remove_prefix(text.find('\n') + 1);
        }
        const std::size_t cell = CellOfCharacter(text.substr(0, text.find('\n')), column);
        // With "a,b",5 in row 3, "series 2:3:7: bad" becomes "series 2:3:2: bad": used is 4, the
        // length of "3:7:", and the rest is kept unchanged.
        std::string placed = start;
        placed += std::to_string(line) + ':' + std::to_string(cell) + ':';
        return placed + message.substr(start.size() + static_cast<std::size_t>(used));
    }
    return message;
}

// A formula may pass one cell's value instead of a range; it becomes a range of one row and one
// column, so that callers handle a single form.
CCellArray RangeOf(const css::uno::Any& argument) {
    CCellArray range;
    if (argument >>= range) {
        return range;
    }
    const css::uno::Sequence<css::uno::Any> row(&argument, 1);  // a single value
    return CCellArray(&row, 1);
}

// rows=N: a whole number from 0.
std::size_t PaddedRows(const std::string& text) {
    std::size_t used = 0;
    unsigned long rows = 0;
    try {
        rows = std::stoul(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // used is 0 after an exception, which also covers the empty text before text[0] is looked at.
    // Comparing used with the size refuses "12x", and the sign is checked because stoul accepts a
    // minus and wraps the value round.
    if (used == 0 || used != text.size() || text[0] == '-' || rows > 1048576) {
        throw elmerge::COptionWordsError("rows: expected a whole number from 0 to 1048576, found '" + text +
                                         "'");
    }
    return rows;
}

}  // namespace

// The names must exist before ReadOptions, which hands them to the parser as the inputs. The
// ranges are converted last because RangeAsCsv needs the parsed options; after a complaint m_texts
// stays empty, and Run returns before anything reads it.
CSheetMerge::CSheetMerge(CMergeCall call, const std::vector<css::uno::Any>& series)
    : m_call(std::move(call)) {
    for (std::size_t s = 0; s < series.size(); ++s) {
        m_names.push_back("series " + std::to_string(s + 1));
    }
    ReadOptions();
    if (!m_complaint.empty()) {
        return;
    }
    for (const css::uno::Any& argument : series) {
        m_texts.push_back(RangeAsCsv(RangeOf(argument), m_options, m_call.offset));
    }
}

void CSheetMerge::ReadOptions() {
    if (m_names.empty()) {
        m_complaint = m_call.function + ": at least one series range is required";
        return;
    }
    try {
        // "rows" is handed over as a word of the caller's own and comes back in callerWords, apart
        // from the merge's options.
        elmerge::COptionWords words =
            elmerge::ParseOptionWords(m_call.options, m_names, m_call.mergeByDate, m_call.liveFile, {"rows"});
        m_options = std::move(words.options);
        // A feed sends a point for the newest date again as its value changes: that point replaces the
        // row, unless update-last has every point do so.
        m_options.updateSameDate = !m_call.liveFile.empty() && !m_options.updateLast;
        if (const auto rows = words.callerWords.find("rows"); rows != words.callerWords.end()) {
            // A bad count throws the same error type as the parser, so it ends in the same
            // complaint.
            m_rows = PaddedRows(rows->second);
        }
    } catch (const elmerge::COptionWordsError& error) {
        m_complaint = m_call.function + ": options: " + error.what();
    }
}

// Series names are compared first, so a file on disk with such a name is not read in place of the
// range. m_texts runs parallel to m_names.
std::string CSheetMerge::ReadText(const std::string& name, const std::string& liveText) const {
    for (std::size_t s = 0; s < m_names.size(); ++s) {
        if (name == m_names[s]) {
            return m_texts[s];
        }
    }
    return name == m_call.liveFile ? liveText : elmerge::ReadWholeFile(name);
}

// A complaint from the constructor ends here without running job. Otherwise a nonzero status
// overwrites whatever job had put into cells.
void CSheetMerge::Run(const std::function<void()>& job, CCellArray& cells) const {
    if (!m_complaint.empty()) {
        cells = MessageCell(m_complaint);
        return;
    }
    std::ostringstream reported;
    if (elmerge::ExitStatusOf(job, reported) != 0) {
        cells = MessageCell(m_call.function + ": " + InCells(FirstLine(reported.str()), m_names, m_texts));
    }
}

CCellArray CSheetMerge::Cells() const {
    CCellArray cells;
    Run(
        [&] {
            // No live text is given here, so the live file, if one is named, reads as empty.
            const auto readText = [this](const std::string& name) { return ReadText(name, {}); };
            cells = TableAsCells(elmerge::RunMerge(m_options, readText), m_call.offset, m_rows, m_call.empty);
        },
        cells);
    return cells;
}

std::unique_ptr<elmerge::CLiveMerge> CSheetMerge::StartLive(const std::string& liveText,
                                                            CCellArray& cells) const {
    std::unique_ptr<elmerge::CLiveMerge> live;
    bool started = false;
    Run(
        [&] {
            const auto readText = [&](const std::string& name) { return ReadText(name, liveText); };
            live = std::make_unique<elmerge::CLiveMerge>(m_options, readText, true);
            cells = TableAsCells(live->Table(), m_call.offset, m_rows, m_call.empty);
            // Set last: if making the cells fails after live was created, the caller still gets
            // null together with the message.
            started = true;
        },
        cells);
    return started ? std::move(live) : nullptr;
}

// The growing state is in live, not in this object, so the same live must be passed on each call.
// The whole table is converted again each time, not just the added rows.
CCellArray CSheetMerge::AddLive(elmerge::CLiveMerge& live, const std::string& liveText,
                                std::size_t from) const {
    CCellArray cells;
    Run(
        [&] {
            live.AddLivePoints(liveText, from);
            cells = TableAsCells(live.Table(), m_call.offset, m_rows, m_call.empty);
        },
        cells);
    return cells;
}

}  // namespace elementmerge::calc
