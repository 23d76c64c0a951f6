/*
 * Keeps the column titles of several series apart: one function puts a prefix before a series'
 * titles, the other throws CInputError when two series share a title. Titles are compared over all
 * header rows as the table holds them at that moment, so a prefix counts only if it was added
 * before the check. The date column takes part in neither.
 */
#include "input/titles.h"

#include <map>
#include <string_view>
#include <utility>

#include "input/field_cells.h"
#include "output/cell_text.h"

namespace elmerge {
namespace {

std::size_t HeaderRowCount(const CSeries& series) {
    return series.titles.size();
}

// The title of a column: its header cells' texts, each ended by a character no text holds unescaped.
std::string TitleOf(const CSeries& series, std::size_t column) {
    std::string title;
    for (std::size_t h = 0; h < HeaderRowCount(series); ++h) {
        title += CellText(QUIL::CellAt(*QUIL::RowAt(*series.table, h), column));
        title += '\0';
    }
    return title;
}

// Makes a key from TitleOf readable: header cells Price and USD, each ended by a zero character,
// become Price/USD. The title must come from at least one header row, as the last separator is
// removed without a look at the length.
std::string Shown(const std::string& title) {
    std::string shown;
    for (const char c : title) {
        shown += c == '\0' ? '/' : c;
    }
    shown.pop_back();
    return shown;
}

}  // namespace

void PrefixTitles(CSeries& series, const std::string& prefix, std::size_t dateColumn) {
    if (HeaderRowCount(series) == 0) {
        return;
    }
    std::vector<QUIL::Variant>& titles = *QUIL::RowAt(*series.table, 0);
    for (std::size_t column = 0; column < titles.size(); ++column) {
        if (column != dateColumn) {
            titles[column] = TextCell(prefix + CellText(titles[column]));
        }
    }
}

void CheckTitlesDiffer(const std::vector<const CSeries*>& series, std::size_t dateColumn) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> seen;  // title: series, column
    for (std::size_t s = 0; s < series.size(); ++s) {
        if (HeaderRowCount(*series[s]) == 0) {
            return;
        }
        const std::size_t width = QUIL::RowAt(*series[s]->table, 0)->size();
        for (std::size_t column = 0; column < width; ++column) {
            if (column == dateColumn) {
                continue;
            }
            const std::string title = TitleOf(*series[s], column);
            const auto [where, added] = seen.emplace(title, std::make_pair(s, column));
            // emplace leaves an existing entry as it is, so where gives the first column that had
            // the title; a title repeated within one series is let through.
            if (!added && where->second.first != s) {
                const CSourcePosition& earlier = series[where->second.first]->titles[0][where->second.second];
                throw CInputError(series[s]->titles[0][column],
                                  "a title unlike that of column " +
                                      std::to_string(where->second.second + 1) + " of " + earlier.file +
                                      " (--prefix tells them apart)",
                                  Quoted(Shown(title)));
            }
        }
    }
}

}  // namespace elmerge
